// The session's X server as XWayland under a headless Wayland compositor. sway, the compositor
// of wlroots, refuses to run as root, so it runs as the unprivileged user "nobody", in a folder
// of that user's, and lets root's clients (the test and the program) on its X server; for
// another user it runs as that user.
// kwin_wayland carries a file capability that stops it as root: a copy of it runs, without one,
// on a session bus of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/x_session.h"

using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Run by a user other than root, the compositor is that user's, as on a desktop.
std::vector<std::string> AsNobody(const std::vector<std::string>& argv) {
  if (geteuid() != 0) return argv;
  std::vector<std::string> command{"setpriv",
                                   "--reuid=" + std::to_string(kNobody),
                                   "--regid=" + std::to_string(kNoGroup),
                                   "--clear-groups",
                                   "--pdeathsig",
                                   "TERM",
                                   "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

void OwnedByNobody(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 || (geteuid() == 0 && chown(path.c_str(), kNobody, kNoGroup) != 0)) {
    throw std::runtime_error("cannot make " + path);
  }
}

}  // namespace

void XSession::StartSway(int width, int height) {
  // The X servers' socket folder, as one made by root would be: on a fresh machine no server
  // has made it yet, and the user cannot.
  if (geteuid() == 0 && mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
  // The user can reach its folder inside the session's.
  chmod(m_dir.Path().c_str(), 0711);
  const std::string home = m_dir.File("sway");
  OwnedByNobody(home);
  const std::string runtime = home + "/runtime";
  OwnedByNobody(runtime);
  // XWayland at once, and its display told once root may connect to it.
  const std::string tell = m_dir.File("sway-display.sh");
  std::ofstream(tell) << "xhost +si:localuser:root >/dev/null && echo \"$DISPLAY\" > " << home << "/display.new && mv "
                      << home << "/display.new " << home << "/display\n";
  const std::string config = m_dir.File("sway.config");
  std::ofstream(config) << "xwayland force\n"
                        << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0 bg #" << std::hex
                        << kSwayDesktop << std::dec << " solid_color\n"
                        << "exec /bin/sh " << tell << "\n";
  chmod(tell.c_str(), 0644);
  chmod(config.c_str(), 0644);
  std::vector<std::string> env{"HOME=" + home,          "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin",
                               "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",  "WLR_RENDERER=pixman"};
  m_compositor = Spawn(AsNobody({"sway", "--config", config}), env, home);
  const std::string displayFile = home + "/display";
  if (!WaitUntil([&] { return std::filesystem::exists(displayFile); }, 20s)) {
    throw std::runtime_error("sway did not start its XWayland");
  }
  std::ifstream(displayFile) >> m_display;
  for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) m_waylandSocket = entry.path().string();
  }
  if (m_display.empty() || m_waylandSocket.empty()) throw std::runtime_error("sway's displays are not known");
}

void XSession::StartKWinWayland(int width, int height) {
  const std::string home = m_dir.File("kwin");
  const std::string runtime = home + "/runtime";
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  // A copy keeps no file capability.
  const std::string kwin = home + "/kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
  const std::string tell = home + "/tell.sh";
  std::ofstream(tell) << "#!/bin/sh\necho \"$DISPLAY\" > " << home << "/display.new && mv " << home << "/display.new "
                      << home << "/display\n";
  chmod(tell.c_str(), 0755);
  StartBus();
  std::vector<std::string> env{"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin",
                               "DBUS_SESSION_BUS_ADDRESS=" + BusAddress()};
  m_compositor = Spawn({kwin, "--virtual", "--xwayland", "--width", std::to_string(width), "--height",
                        std::to_string(height), "--socket", "wayland-kwin", tell},
                       env, home);
  const std::string displayFile = home + "/display";
  if (!WaitUntil([&] { return std::filesystem::exists(displayFile); }, 30s)) {
    throw std::runtime_error("kwin_wayland did not start its XWayland");
  }
  std::ifstream(displayFile) >> m_display;
  m_waylandSocket = runtime + "/wayland-kwin";
  if (m_display.empty()) throw std::runtime_error("kwin_wayland's X display is not known");
}

XSession::Picture XSession::CompositorPicture() {
  const std::string home = m_dir.File("sway");
  const std::string shot = home + "/shot.ppm";
  std::filesystem::remove(shot);
  std::vector<std::string> env{"HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/runtime", "PATH=/usr/bin:/bin",
                               "WAYLAND_DISPLAY=" + m_waylandSocket};
  pid_t grim = Spawn(AsNobody({"grim", "-t", "ppm", shot}), env, home);
  int status = 0;
  WaitUntil([&] { return Exited(grim, &status); }, 10s);
  Picture picture;
  std::ifstream in(shot, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  in.get();
  if (!in || magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0) {
    throw std::runtime_error("no picture from grim");
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    picture.pixels.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  }
  return picture;
}
