/*
 * Runs the program under test on a private Xvfb server and drives it as a user would, with real
 * clicks and keys sent by xdotool, while a separate xcb connection watches the result. The
 * constructor brings up the server, then what depends on it: compositor, session bus, window
 * manager and tray. StartProgram follows, and the destructor stops it all with the server last.
 * Queries read the live window tree and root properties, so each answer is a snapshot; WaitUntil
 * turns them into bounded waits. The menu helpers watch for keyboard grabs on the same connection,
 * so that keys are sent once the menu can take them.
 */
#include "tests/e2e/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The prefixes include the equals sign, so only those exact names are dropped; a variable whose
// name merely starts with DISPLAY is kept.
std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // The session decides the display and the toolkit's platform itself.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

// Does not block: waitpid gives 0 while the child runs and -1 on an error, and both count as not
// ended. A true result has also reaped the child, so the caller must forget the pid, which the
// system may reuse.
bool Exited(pid_t pid, int* status) {
  const pid_t r = waitpid(pid, status, WNOHANG);
  return r == pid;
}

// Asks with SIGTERM, polls 100 times at 20 ms, so about 2 s, then kills. The pid is taken by
// reference and set to -1, which makes a second Stop of the same member do nothing; StopServer
// followed by the destructor relies on that.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status;
    if (Exited(pid, &status)) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  // SIGKILL cannot be caught or ignored, so the blocking wait that follows comes to an end.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Each window manager as a user's session starts it, without compositing or a desktop of its own.
std::vector<std::string> WindowManagerCommand(const std::string& name) {
  if (name == "xfwm4") return {"xfwm4", "--compositor=off"};
  if (name == "openbox") return {"openbox", "--sm-disable"};
  if (name == "metacity") return {"metacity", "--compositor=none"};
  // A name without flags of its own is run as a bare command.
  return {name};
}

}  // namespace

std::string ProgramPath() { return POM_PROGRAM; }

// Creating a directory that exists is no error, so this can be called for each shot.
std::string ShotsDirectory() {
  const std::string dir = POM_SHOTS_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

// The order matters: each step uses what the one before it set up, and each is waited for before
// the next begins. A server, compositor or window manager that does not come up ends the
// constructor with an exception.
XSession::XSession(Options options) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // With -displayfd the server picks a free display itself and writes its number to the pipe once
  // it is ready, so sessions running side by side do not collide.
  m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(options.width) + "x" + std::to_string(options.height) + "x24", "-noreset",
                    "-nolisten", "tcp"},
                   BaseEnvironment(), m_dir.Path(), fds[1]);
  // This process's copy of the write end has to go before the read: otherwise a server that died
  // would leave the loop below waiting for an end of file that never comes.
  close(fds[1]);
  // Read up to the newline: "7" and a newline give display ":7". A server that ended early gives
  // end of file and an empty number.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  m_display = ":" + number;
  m_connection = xcb_connect(m_display.c_str(), nullptr);
  if (xcb_connection_has_error(m_connection)) throw std::runtime_error("cannot connect to " + m_display);
  m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  m_runtimeDir = m_dir.File("runtime");
  // A runtime directory has to be accessible to its owner alone.
  mkdir(m_runtimeDir.c_str(), 0700);

  if (options.wayland) {
    // BaseEnvironment drops XDG_RUNTIME_DIR, so the compositor is given the session's own, and its
    // socket appears there.
    std::vector<std::string> compositorEnv = BaseEnvironment();
    compositorEnv.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir);
    m_compositor = Spawn({"weston", "--backend=headless-backend.so", "--socket=" + WaylandDisplay(), "--idle-time=0"},
                         compositorEnv, m_dir.Path());
    const std::string socket = m_runtimeDir + "/" + WaylandDisplay();
    // The socket's appearance is the sign that the compositor is up.
    if (!WaitUntil([&] { return std::filesystem::exists(socket); }, 10s)) {
      throw std::runtime_error("the Wayland compositor did not start");
    }
  }

  m_trayHost = options.trayHost;
  // xfwm4 keeps its settings behind D-Bus (xfconf): without a session bus it does not come up
  // where nothing starts one on demand, as on a fresh machine.
  if (options.sessionBus || (options.windowManager && options.windowManagerName == "xfwm4")) StartBus();
  // Taken after the bus step, since Env passes a bus address on only when m_busAddress already
  // holds one.
  std::vector<std::string> env = Env();
  if (options.windowManager) {
    m_windowManager = Spawn(WindowManagerCommand(options.windowManagerName), env, m_dir.Path());
    // A window manager that follows the EWMH standard sets this property on the root once it is in
    // charge, so windows opened from here on are managed.
    if (!WaitUntil([this] { return !Property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }, 20s)) {
      throw std::runtime_error(options.windowManagerName + " did not start");
    }
  }
  if (options.tray) StartTray();
}

// Any host other than trayer is left to StartPanel. For trayer it waits up to 10 s for the tray to
// be announced, and goes on without an error if that does not happen.
void XSession::StartTray() {
  if (m_trayHost != "trayer") {
    StartPanel();
    return;
  }
  m_tray = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                  "--height", "32", "--transparent", "false"},
                 Env(), m_dir.Path());
  WaitUntil(
      [this] {
        // A notification area announces itself by owning this selection, S0 being the one for
        // screen 0; icons look for its owner to dock.
        const std::string name = "_NET_SYSTEM_TRAY_S0";
        // The 0 makes the server create the atom if nobody has used it yet, so asking before the
        // tray is up still gets a valid atom.
        auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.c_str());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &free);
        if (!atom) return false;
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr),
            &free);
        return owner && owner->owner != XCB_NONE;
      },
      10s);
}

// Leaves m_tray at -1, so StartTray can be called again to bring a tray back.
void XSession::StopTray() { Stop(m_tray); }

// For the session's helpers. The runtime directory is not among these variables; StartProgram adds
// it for the program itself.
std::vector<std::string> XSession::Env() const {
  std::vector<std::string> env = BaseEnvironment();
  env.push_back("DISPLAY=" + m_display);
  if (!m_busAddress.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
  return env;
}

// Blocks until the program has ended, with no time limit, so the signal must be one that ends it.
// The status is kept for a later WaitForExit.
void XSession::KillProgram(int signal) {
  if (m_program <= 0) return;
  kill(m_program, signal);
  int status = 0;
  waitpid(m_program, &status, 0);
  // The shell's convention for a death by signal: SIGTERM is 15, so it reads as 143, while a
  // normal exit keeps its own code.
  m_programStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m_program = -1;
}

// Takes the display away while the program, if started, is left running. Afterwards m_connection
// is null, so nothing that asks the X server may be called; the null also keeps the destructor
// from disconnecting twice.
void XSession::StopServer() {
  Stop(m_tray);
  Stop(m_windowManager);
  if (m_connection) xcb_disconnect(m_connection);
  m_connection = nullptr;
  Stop(m_server);
}

// The program goes first and the server last, so that nothing loses its display before it has been
// asked to end. Members already at -1 are passed over.
XSession::~XSession() {
  Stop(m_program);
  Stop(m_tray);
  Stop(m_bus);
  Stop(m_windowManager);
  Stop(m_compositor);
  if (m_connection) xcb_disconnect(m_connection);
  Stop(m_server);
}

// Starts a command in the given directory and returns its process id without waiting for it. A
// negative keepFd sends its output to a log; otherwise it keeps this process's output. The
// parent-death signal is tied to the thread that spawned the child, so the calling thread must
// live as long as the child should.
pid_t XSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const std::string& directory, int keepFd) {
  // Started through setpriv, which keeps the process id, so that a test that dies without its
  // destructors (a sanitizer report, a crash) takes its server and program with it.
  static const std::vector<std::string> kDieWithTheTest = {"setpriv", "--pdeathsig", "TERM", "--"};
  // The arrays hold pointers into the strings of argv and environment, which stay alive until the
  // spawn has returned. Both must end with a null pointer.
  std::vector<char*> args;
  for (const auto& a : kDieWithTheTest) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // The child starts in the directory through a shell-free trick: change here, spawn, change back.
  char previous[4096];
  // An empty string marks a directory that could not be read, and the change back is then left
  // out.
  if (!getcwd(previous, sizeof previous)) previous[0] = '\0';
  // The directory belongs to the whole process, so no other thread may use relative paths while
  // this runs.
  if (chdir(directory.c_str()) != 0) throw std::runtime_error("cannot enter " + directory);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int devnull = open("/dev/null", O_RDONLY);
  posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  // keepFd is not passed on here: a descriptor made by plain pipe is inherited anyway. Its value
  // only decides whether the output is logged.
  if (keepFd < 0) {
    // Named after the last part of the command's path, so Xvfb run with a keepFd has no log, and
    // weston writes weston.log.
    const std::string log = m_dir.File(std::filesystem::path(argv[0]).filename().string() + ".log");
    // Appending keeps the output of earlier runs when a test starts the same command again; errors
    // share the descriptor, so the two streams stay in order.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  // The result tells whether setpriv started. A command that setpriv cannot find shows as a child
  // that soon ends, so callers wait for a sign that it is up.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  if (previous[0] && chdir(previous) != 0) {
    // The tests do not rely on the directory afterwards.
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Adds the session's variables and then the caller's. QT_QPA_PLATFORM and WAYLAND_DISPLAY reach
// the program only if the caller gives them, since BaseEnvironment dropped them. m_program holds a
// single process, so an earlier one must have ended first.
void XSession::StartProgram(const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
  std::vector<std::string> env = BaseEnvironment();
  env.push_back("DISPLAY=" + m_display);
  env.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir);
  if (!m_busAddress.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
  for (const auto& e : environment) env.push_back(e);
  // Silent unless the test asks for an output of its own.
  const bool audio = std::any_of(environment.begin(), environment.end(),
                                 [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; });
  if (!audio) env.push_back("SDL_AUDIODRIVER=dummy");
  // Otherwise the status of an earlier run could be taken for this one's.
  m_programStatus.reset();
  std::vector<std::string> argv{ProgramPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_program = Spawn(argv, env, m_dir.Path());
}

// More than a question: the call that finds the program ended also reaps it and stores its status,
// and later calls answer from m_program being -1.
bool XSession::ProgramRunning() {
  if (m_program <= 0) return false;
  int status;
  if (Exited(m_program, &status)) {
    m_programStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_program = -1;
    return false;
  }
  return true;
}

// Gives no value if the program still runs at the timeout, or if none was started. After
// KillProgram it returns the stored status at once.
std::optional<int> XSession::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return !ProgramRunning(); }, timeout);
  if (ProgramRunning()) return std::nullopt;
  return m_programStatus;
}

// Polls about every 10 ms. The check after the loop counts a condition that came true during the
// last sleep, and makes a timeout of zero still check once. The condition must be cheap, as its
// own running time is not cut short.
bool XSession::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Returns the raw bytes, empty if the window or the property is not there. The limit of 1024
// counts units of 4 bytes, so at most 4096 bytes come back, which is 1024 window ids. Atoms keep
// their number while the server lives, so each name is looked up once.
std::string XSession::Property(xcb_window_t window, const char* name) {
  xcb_atom_t atom;
  auto it = m_atoms.find(name);
  if (it != m_atoms.end()) {
    atom = it->second;
  } else {
    auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr),
                                                                    &free);
    atom = reply ? reply->atom : XCB_NONE;
    m_atoms[name] = atom;
  }
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
      xcb_get_property_reply(m_connection,
                             xcb_get_property(m_connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                             nullptr),
      &free);
  if (!reply || reply->type == XCB_NONE) return std::string();
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  // Built from the length because a value can hold zero bytes, as WM_CLASS does between its two
  // names.
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Collects the program's visible windows below the given one, either its popups or the rest. dx
// and dy are the origin of that window in root coordinates. A window that vanishes during the walk
// gives a null reply and is skipped.
void XSession::Walk(xcb_window_t window, int dx, int dy, std::vector<XWindowInfo>* out, bool wantPopups) {
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr), &free);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t child = children[i];
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, child), nullptr), &free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr), &free);
    // Children of an unmapped window cannot be seen either, so the whole branch is left out.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    // A position is relative to the inside of the parent's border. A frame at 100,50 with a border
    // of 1 that holds a window at 4,20 puts that window at 105,71.
    const int x = dx + geometry->x;
    const int y = dy + geometry->y;
    const std::string wmClass = Property(child, "WM_CLASS");
    if (wmClass.rfind("pom", 0) == 0) {
      // Popups are the program's override-redirect windows on the root; an icon embedded in a
      // notification area is one too, but further down.
      const bool popup = attributes->override_redirect != 0 && window == m_root;
      if (popup == wantPopups) {
        out->push_back(XWindowInfo{child, RECT{x, y, x + geometry->width, y + geometry->height},
                                   Property(child, "WM_WINDOW_ROLE"), Property(child, "_NET_WM_NAME"), popup});
      }
      // The walk does not go below a window of the program, so its inner child windows are not
      // listed.
      continue;
    }
    // Window-manager frames hold the program's windows further down.
    Walk(child, x + geometry->border_width, y + geometry->border_width, out, wantPopups);
  }
}

// Siblings come in the server's stacking order, the lowest first.
std::vector<XWindowInfo> XSession::Windows() {
  std::vector<XWindowInfo> out;
  Walk(m_root, 0, 0, &out, false);
  return out;
}

std::vector<XWindowInfo> XSession::Popups() {
  std::vector<XWindowInfo> out;
  Walk(m_root, 0, 0, &out, true);
  return out;
}

// With several windows of one role, the first in the walk is returned, among siblings the lowest.
std::optional<XWindowInfo> XSession::FindRole(const std::string& role) {
  for (const XWindowInfo& w : Windows()) {
    if (w.role == role) return w;
  }
  return std::nullopt;
}

// The rectangle is the one at the moment of finding; a window that moves has to be looked up
// again.
std::optional<XWindowInfo> XSession::WaitForRole(const std::string& role, std::chrono::milliseconds timeout) {
  std::optional<XWindowInfo> found;
  WaitUntil(
      [&] {
        found = FindRole(role);
        return found.has_value();
      },
      timeout);
  return found;
}

// The property is an array of 4-byte window ids: 12 bytes give three windows, and no window
// manager gives none.
std::vector<xcb_window_t> XSession::ClientList() {
  const std::string bytes = Property(m_root, "_NET_CLIENT_LIST");
  std::vector<xcb_window_t> ids(bytes.size() / 4);
  // An empty list has no buffer, and memcpy takes no null pointer even for 0 bytes.
  if (!ids.empty()) std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
  return ids;
}

std::optional<XWindowInfo> XSession::FindName(const std::string& name) {
  for (const XWindowInfo& w : Windows()) {
    if (w.name == name) return w;
  }
  return std::nullopt;
}

// An icon carries no role, so it is known by that and by its size, at most 64 pixels each way.
std::optional<XWindowInfo> XSession::TrayIcon() {
  for (const XWindowInfo& w : Windows()) {
    if (w.role.empty() && w.rect.right - w.rect.left <= 64 && w.rect.bottom - w.rect.top <= 64) return w;
  }
  return std::nullopt;
}

// Rectangles are relative to the window, with right and bottom exclusive: x 10 and width 5 give 10
// to 15. A window without a shape reports a single rectangle.
std::vector<RECT> XSession::ShapeRectangles(xcb_window_t window) {
  std::vector<RECT> rects;
  std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&free)> reply(
      xcb_shape_get_rectangles_reply(
          m_connection, xcb_shape_get_rectangles(m_connection, window, XCB_SHAPE_SK_BOUNDING), nullptr),
      &free);
  if (!reply) return rects;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
    rects.push_back(RECT{r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
  }
  return rects;
}

// Replaces the whole resource string. Nothing here waits for a reply, so the flush is what sends
// it.
void XSession::SetResources(const std::string& text) {
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(text.size()), text.data());
  xcb_flush(m_connection);
}

// The text goes through a shell, which splits it into words and acts on special characters.
// Returns once xdotool has ended, which does not mean the program has handled the input.
void XSession::XDoTool(const std::string& arguments) {
  const std::string command = "DISPLAY=" + m_display + " xdotool " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool failed: " + arguments);
}

// Coordinates are relative to the window, so one that has moved since w was read is still hit. For
// a window of 100 by 60, dy of 10 gives 50 40.
std::string XSession::MouseMoveToCentreOf(const XWindowInfo& w, int dy) {
  return "mousemove --window " + std::to_string(w.id) + " " + std::to_string((w.rect.right - w.rect.left) / 2) + " " +
         std::to_string((w.rect.bottom - w.rect.top) / 2 + dy);
}

// Right-clicks up to five times, waiting 2 s each for a popup. A menu without a grab seen still
// counts as open; a missing target ends it at once.
bool XSession::OpenMenuBy(const std::function<std::optional<XWindowInfo>()>& target, const std::string& what) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Looked up afresh for each try, since the window may have moved or been replaced.
    const auto w = target();
    if (!w) return false;
    // Has to come before the click, or the grab could happen before anyone listens.
    WatchKeyboardGrab();
    XDoTool(MouseMoveToCentreOf(*w) + " click 3");
    if (WaitUntil([this] { return !Popups().empty(); }, 2s)) {
      // Without a grab seen, the keys that follow are re-sent where their effect does not come.
      if (!WaitForKeyboardGrab(2s)) std::cerr << "no keyboard grab seen for the menu of " << what << "\n";
      return true;
    }
    // Said on the test's output, so a failure shows which step was missed.
    std::cerr << "no menu after right click " << attempt + 1 << " on " << what << "\n";
  }
  return false;
}

bool XSession::OpenMenuOf(const std::string& role) {
  return OpenMenuBy([&] { return FindRole(role); }, role);
}

bool XSession::OpenMenuOfIcon() {
  return OpenMenuBy([&] { return TrayIcon(); }, "the notification-area icon");
}

// Opens the menu, presses the key and waits for the dialog, up to three times over. Once the
// dialog has shown there is no other try: it must get the keyboard within 5 s, or the result is
// false.
bool XSession::ChooseFromMenuOf(const std::string& role, const std::string& key, const std::string& dialogRole) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!OpenMenuOf(role)) return false;
    XDoTool("key " + key);
    if (const auto dialog = WaitForRole(dialogRole, 3s)) {
      if (WaitForKeyboardIn(dialog->id, 5s)) return true;
      std::cerr << dialogRole << " did not get the keyboard\n";
      return false;
    }
    std::cerr << "no " << dialogRole << " after key " << key << " in the menu, try " << attempt + 1 << "\n";
    // Only with a menu still open, as the key would otherwise go to whatever window has the
    // keyboard.
    if (!Popups().empty()) XDoTool("key Escape");
    // A menu still closing would be taken for the new one by the next try.
    WaitUntil([this] { return Popups().empty(); }, 2s);
  }
  return false;
}

// Needs an open menu. Gives the exit status, or no value if the program is still running 10 s
// after the last key.
std::optional<int> XSession::ChooseExitFromTheOpenMenu() {
  WaitForKeyboardGrab(2s);
  for (int attempt = 0; attempt < 3; ++attempt) {
    XDoTool("key x");
    // Either sign means the key was taken, and sending it again could reach another window. The
    // program is asked about first, so the windows are searched only while it runs.
    if (WaitUntil([this] { return !ProgramRunning() || Popups().empty(); }, 3s)) break;
    std::cerr << "the menu stayed open after Exit's key, try " << attempt + 1 << "\n";
  }
  return WaitForExit(10s);
}

// Arms the watch: events already queued are used up first and the flag cleared after, so a grab
// from an earlier menu is not taken for the next one.
void XSession::WatchKeyboardGrab() {
  ReadEvents();
  m_keyboardGrabbed = false;
  // A grab moves the focus away from the focused window (or, with the focus on the pointer's
  // window or none, from the root), which tells every client that selected its focus events.
  std::vector<xcb_window_t> windows = {m_root};
  // The special values for no focus and for focus by pointer are not windows, and the root is
  // already in the list.
  const xcb_window_t focus = InputFocus();
  if (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT) windows.push_back(focus);
  for (const XWindowInfo& w : Windows()) windows.push_back(w.id);
  const uint32_t mask[] = {XCB_EVENT_MASK_FOCUS_CHANGE};
  // Event masks are kept per client, so this does not disturb what the program selected on its own
  // windows.
  for (const xcb_window_t w : windows) xcb_change_window_attributes(m_connection, w, XCB_CW_EVENT_MASK, mask);
  // The selection is in place once the server has answered a request sent after it.
  InputFocus();
}

// Empties the queue without blocking and leaves the flag as the latest grab or ungrab set it.
// Errors, such as that of a window gone before its mask was set, arrive here too and are dropped.
void XSession::ReadEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
    // The top bit only marks events sent by another client.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
      // Focus-in and focus-out events have the same layout, so one cast serves both.
      const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
      if (focus->mode == XCB_NOTIFY_MODE_GRAB) m_keyboardGrabbed = true;
      if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) m_keyboardGrabbed = false;
    }
    free(event);
  }
}

// The flag stays set until an ungrab is read, so a second wait on the same open menu returns at
// once.
bool XSession::WaitForKeyboardGrab(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [this] {
        ReadEvents();
        return m_keyboardGrabbed;
      },
      timeout);
}

// The focus may sit on a child of the window, so the search climbs from the focused window through
// its parents until it meets the window or the root.
bool XSession::WaitForKeyboardIn(xcb_window_t window, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        for (xcb_window_t w = InputFocus(); w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != m_root;) {
          if (w == window) return true;
          std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
              xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr), &free);
          if (!tree) return false;
          w = tree->parent;
        }
        return false;
      },
      timeout);
}

// Raw bytes in the server's own pixel format, good for comparing one picture with another. The
// window must be visible and the rectangle inside it; otherwise the server refuses and the result
// is empty.
std::string XSession::Pixels(xcb_window_t window, const RECT& r) {
  std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image(
      xcb_get_image_reply(m_connection,
                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(r.left),
                                        static_cast<int16_t>(r.top), static_cast<uint16_t>(r.right - r.left),
                                        static_cast<uint16_t>(r.bottom - r.top), ~0u),
                          nullptr),
      &free);
  if (!image) return std::string();
  return std::string(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                     static_cast<std::size_t>(xcb_get_image_data_length(image.get())));
}

// The name becomes part of a quoted shell command, so it must not hold a single quote.
std::string XSession::Screenshot(const std::string& name) {
  const std::string path = ShotsDirectory() + "/" + name + ".png";
  const std::string command = "DISPLAY=" + m_display + " import -window root '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("import failed");
  return path;
}

// Opens a plain window that a window manager is meant to manage, and waits up to 5 s for it to
// show. The id is returned even if it did not. The window belongs to m_connection and goes when
// that is closed.
xcb_window_t XSession::OpenOtherWindow(const RECT& r) {
  const xcb_window_t id = xcb_generate_id(m_connection);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, m_root, static_cast<int16_t>(r.left),
                    static_cast<int16_t>(r.top), static_cast<uint16_t>(r.right - r.left),
                    static_cast<uint16_t>(r.bottom - r.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, values);
  const std::string name = "other";
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(name.size()), name.data());
  // Takes the keyboard; placed where the user asked, as a window manager honours.
  const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
  // The first 1 says that the input field is set, the second is that field: the window wants the
  // keyboard.
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  // Flags 1 and 2 mark position and size as the user's choice. RECT{100, 100, 540, 380} gives 3,
  // 100, 100, 440, 280, and the other fields stay 0.
  const uint32_t normal[18] = {1 | 2, static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                               static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, normal);
  // The hints have to be in place by now, as a window manager reads them when the window asks to
  // be shown.
  xcb_map_window(m_connection, id);
  xcb_flush(m_connection);
  WaitUntil(
      [&] {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> a(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr),
            &free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      },
      5s);
  return id;
}

// May return the special values for no focus or focus by pointer, which callers must tell from a
// window. As it waits for an answer, it also serves as a round trip to the server.
xcb_window_t XSession::InputFocus() {
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> reply(
      xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &free);
  return reply ? reply->focus : XCB_NONE;
}

// XCB_NONE when the property is absent or too short to hold an id.
xcb_window_t XSession::ActiveWindow() {
  const std::string bytes = Property(m_root, "_NET_ACTIVE_WINDOW");
  xcb_window_t id = XCB_NONE;
  if (bytes.size() >= 4) std::memcpy(&id, bytes.data(), 4);
  return id;
}

// Lowest window first. Without a window manager's list it falls back to the children of the root,
// which include unmanaged and hidden windows.
std::vector<xcb_window_t> XSession::Stacking() {
  const std::string bytes = Property(m_root, "_NET_CLIENT_LIST_STACKING");
  if (!bytes.empty()) {
    std::vector<xcb_window_t> ids(bytes.size() / 4);
    std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
    return ids;
  }
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr), &free);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Compares the server's own order instead of the window manager's list, so unmanaged windows can
// be compared too.
bool XSession::StackedAbove(xcb_window_t upper, xcb_window_t lower) {
  using Tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)>;
  // The child of the root that holds the window.
  auto top = [this](xcb_window_t w) {
    for (;;) {
      Tree tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr), &free);
      // A window without a frame is its own top; one inside a frame is stood for by the frame.
      if (!tree || tree->parent == m_root || tree->parent == XCB_NONE) return w;
      w = tree->parent;
    }
  };
  Tree tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr), &free);
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree.get()));
  const auto u = std::find(order.begin(), order.end(), top(upper));
  const auto l = std::find(order.begin(), order.end(), top(lower));
  // Later in the list is higher. Two windows under the same top compare as equal and give false,
  // as does one that is no longer in the tree.
  return u != order.end() && l != order.end() && u > l;
}

// Runs the program without a session of its own: BaseEnvironment drops the display variables, so
// it has a display only if the caller names one. A program still running at the timeout is
// stopped; its output is returned but status is left as LoneRun sets it up.
LoneRun RunProgramAlone(const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  TempDir dir;
  std::vector<std::string> envStrings = BaseEnvironment();
  for (const auto& e : environment) envStrings.push_back(e);
  std::vector<char*> env;
  // Pointers are taken only after the last string is added, since a growing vector moves its
  // strings.
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string program = ProgramPath();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const std::string log = dir.File("output.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the program: " + std::string(std::strerror(rc)));
  LoneRun run;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  bool ended = false;
  while (!(ended = Exited(pid, &status)) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  if (ended) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    Stop(pid);
  }
  // Read once the program has ended, so the output is whole, and before the temporary directory
  // goes away with this function.
  run.output = dir.Read("output.log");
  return run;
}

// Asks the shell, which searches PATH the way the later start does; the name is quoted, so it must
// not hold a single quote.
bool HaveCommand(const std::string& name) {
  return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}
