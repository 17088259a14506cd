// The session's start and end: the X server, the Wayland compositor and the window manager, the
// processes it spawns, the desktop's resources and the screenshots.
#include "tests/support/x_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Each window manager as a user's session starts it, without compositing or a desktop of its own.
std::vector<std::string> WindowManagerCommand(const std::string& name) {
  if (name == "xfwm4") return {"xfwm4", "--compositor=off"};
  if (name == "openbox") return {"openbox", "--sm-disable"};
  if (name == "metacity") return {"metacity", "--compositor=none"};
  if (name == "marco") return {"marco", "--no-composite"};
  if (name == "kwin_x11" || name == "mutter" || name == "muffin") {
    std::vector<std::string> command = {name, "--replace"};
    // Both ask for the X11 backend, or take the session type from the environment.
    if (name == "mutter" || name == "muffin") command.push_back("--x11");
    return command;
  }
  return {name};
}

// Desktops' managers that keep their settings behind the session bus (GSettings, KConfig's
// daemons) and write them into the home folder: they get the session's own.
bool NeedsADesktopSession(const std::string& name) {
  return name == "xfwm4" || name == "kwin_x11" || name == "mutter" || name == "marco" || name == "muffin" ||
         name == "fluxbox";
}

}  // namespace

bool WindowManagerRunsOnX11(const std::string& name) {
  if (!HaveCommand(name)) return false;
  if (name != "mutter" && name != "muffin") return true;
  // mutter is a Wayland compositor alone from GNOME 49 on: its X11 mode and --x11 are gone.
  return std::system(("'" + name + "' --help 2>/dev/null | grep -q -e '--x11'").c_str()) == 0;
}

std::string ShotsDirectory() {
  const std::string dir = POM_SHOTS_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

XSession::XSession(Options options) {
  m_xwayland = !options.xwayland.empty();
  if (options.xwayland == "sway") {
    StartSway(options.width, options.height);
  } else if (options.xwayland == "kwin_wayland") {
    StartKWinWayland(options.width, options.height);
  } else {
    StartXvfb(options.width, options.height);
  }
  m_connection = xcb_connect(m_display.c_str(), nullptr);
  if (xcb_connection_has_error(m_connection)) throw std::runtime_error("cannot connect to " + m_display);
  m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  m_atoms.Connect(m_connection);
  // The primary one first: it takes the screen's one output from the monitor that spans it.
  for (const XMonitor& m : options.monitors) {
    if (m.primary) SetMonitor(m);
  }
  for (const XMonitor& m : options.monitors) {
    if (!m.primary) SetMonitor(m);
  }
  m_runtimeDir = m_dir.File("runtime");
  mkdir(m_runtimeDir.c_str(), 0700);

  if (options.wayland) {
    std::vector<std::string> compositorEnv = InheritedEnvironment();
    compositorEnv.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir);
    m_compositor = Spawn({"weston", "--backend=headless-backend.so", "--socket=" + WaylandDisplay(), "--idle-time=0"},
                         compositorEnv, m_dir.Path());
    const std::string socket = m_runtimeDir + "/" + WaylandDisplay();
    if (!WaitUntil([&] { return std::filesystem::exists(socket); }, 10s)) {
      throw std::runtime_error("the Wayland compositor did not start");
    }
  }

  m_trayHost = options.trayHost;
  // xfwm4 keeps its settings behind D-Bus (xfconf): without a session bus it does not come up
  // where nothing starts one on demand, as on a fresh machine.
  const bool desktop = options.windowManager && NeedsADesktopSession(options.windowManagerName);
  if (options.sessionBus || desktop) StartBus();
  std::vector<std::string> env = Env();
  if (options.windowManager && options.windowManagerName == "fluxbox") {
    // Its style has the desktop's background set by a helper, which without an image program it
    // can use opens an error window some time after the start, over whatever is there: the
    // overlay that users keep for this leaves the background alone.
    const std::string overlay = m_dir.File("home") + "/.fluxbox";
    std::filesystem::create_directories(overlay);
    std::ofstream(overlay + "/overlay") << "background: none\n";
  }
  if (options.windowManager) {
    // The desktop's managers start as a desktop session starts them: with their own home folder.
    const std::vector<std::string> wmEnv =
        desktop && options.windowManagerName != "xfwm4" ? BaseEnvironmentForDesktop() : env;
    m_windowManager = Spawn(WindowManagerCommand(options.windowManagerName), wmEnv, m_dir.Path());
    if (!WaitUntil([this] { return !Property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }, 20s)) {
      throw std::runtime_error(options.windowManagerName + " did not start");
    }
  }
  if (options.tray) StartTray();
}

void XSession::StartXvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset", "-nolisten", "tcp"},
                   InheritedEnvironment(), m_dir.Path(), fds[1]);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  m_display = ":" + number;
}

std::vector<std::string> XSession::Env() const {
  std::vector<std::string> env = InheritedEnvironment();
  env.push_back("DISPLAY=" + m_display);
  if (!m_busAddress.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
  return env;
}

void XSession::StopServer() {
  StopProcess(m_tray);
  StopProcess(m_windowManager);
  if (m_connection) xcb_disconnect(m_connection);
  m_connection = nullptr;
  StopProcess(m_server);
}

XSession::~XSession() {
  StopProcess(m_program);
  StopProcess(m_tray);
  StopProcess(m_bus);
  StopProcess(m_windowManager);
  StopProcess(m_compositor);
  if (m_connection) xcb_disconnect(m_connection);
  StopProcess(m_server);
}

pid_t XSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const std::string& directory, int keepFd) {
  // Started through setpriv, which keeps the process id, so that a test that dies without its
  // destructors (a sanitizer report, a crash) takes its server and program with it.
  static const std::vector<std::string> kDieWithTheTest = {"setpriv", "--pdeathsig", "TERM", "--"};
  std::vector<char*> args;
  for (const auto& a : kDieWithTheTest) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // The child starts in the directory through a shell-free trick: change here, spawn, change back.
  char previous[4096];
  if (!getcwd(previous, sizeof previous)) previous[0] = '\0';
  if (chdir(directory.c_str()) != 0) throw std::runtime_error("cannot enter " + directory);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int devnull = open("/dev/null", O_RDONLY);
  posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  if (keepFd < 0) {
    const std::string log = m_dir.File(std::filesystem::path(argv[0]).filename().string() + ".log");
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  if (previous[0] && chdir(previous) != 0) {
    // The tests do not rely on the directory afterwards.
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

void XSession::SetResources(const std::string& text) {
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(text.size()), text.data());
  xcb_flush(m_connection);
}

std::string XSession::Screenshot(const std::string& name) {
  const std::string path = ShotsDirectory() + "/" + name + ".png";
  const std::string command = "DISPLAY=" + m_display + " import -window root '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("import failed");
  return path;
}
