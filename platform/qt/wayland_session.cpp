/*
 * Finds compositor sockets and the X displays that belong to them by looking only at the file
 * system and /proc, and words the start-up message from the result. The socket paths from
 * WaylandSockets are what XWaylandDisplays compares lock holders against, and its list in turn
 * feeds NoDisplayText. Whatever cannot be read counts as not found.
 */
#include "platform/qt/wayland_session.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace pom::qt {

namespace {

bool IsSocket(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket does not count.
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The names in a folder, without . and ..; none when it cannot be read.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// The number after the prefix, when the rest is all digits.
int NumberAfter(std::string_view name, std::string_view prefix) {
  // At most six digits are accepted, which keeps n far below overflow. With the prefix "X", "X12"
  // gives 12, while "X" and "X1a" give -1.
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6) return -1;
  int n = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The process an X display's lock file names, or 0: ten characters of decimal and a line end.
long LockHolder(const std::string& lock) {
  std::ifstream in(lock);
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return 0;
  return pid;
}

bool ServesSession(long pid, const std::vector<std::string>& sockets) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string comm;
  // A process that has ended has no comm file, so a stale lock file is turned down here.
  if (!std::getline(std::ifstream(proc + "/comm"), comm)) return false;
  if (comm == "Xwayland") return true;
  // Compositors that start XWayland themselves make its sockets and lock file under their own
  // name, and keep their own socket's lock open while they run.
  for (const std::string& fd : Names(proc + "/fd")) {
    char target[4096];
    const ssize_t n = readlink((proc + "/fd/" + fd).c_str(), target, sizeof target);
    // readlink writes no terminating null, so n alone bounds the text. A result that fills the
    // buffer may be cut short and is skipped.
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) continue;
    const std::string_view path(target, static_cast<std::size_t>(n));
    for (const std::string& socket : sockets) {
      if (path == socket + ".lock") return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> WaylandSockets(const char* waylandDisplay, const char* runtimeDir) {
  std::vector<std::string> sockets;
  const std::string runtime = runtimeDir ? runtimeDir : "";
  // A set WAYLAND_DISPLAY decides alone, and its socket is not checked for existence: "wayland-1"
  // with "/run/user/1000" gives "/run/user/1000/wayland-1". A relative name without a runtime
  // folder gives an empty list.
  if (waylandDisplay && *waylandDisplay) {
    const std::string name(waylandDisplay);
    if (name.front() == '/') {
      sockets.push_back(name);
    } else if (!runtime.empty()) {
      sockets.push_back(runtime + "/" + name);
    }
    return sockets;
  }
  if (runtime.empty()) return sockets;
  for (const std::string& name : Names(runtime)) {
    if (!name.starts_with("wayland-") || name.ends_with(".lock")) continue;
    if (IsSocket(runtime + "/" + name)) sockets.push_back(runtime + "/" + name);
  }
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

std::vector<std::string> XWaylandDisplays(const std::vector<std::string>& sockets, const std::string& tmp) {
  std::vector<int> numbers;
  // Without a compositor socket no display can be the session's, not even one held by a process
  // named Xwayland.
  if (sockets.empty()) return {};
  for (const std::string& name : Names(tmp + "/.X11-unix")) {
    const int n = NumberAfter(name, "X");
    if (n < 0 || !IsSocket(tmp + "/.X11-unix/" + name)) continue;
    const long pid = LockHolder(tmp + "/.X" + std::to_string(n) + "-lock");
    if (pid > 0 && ServesSession(pid, sockets)) numbers.push_back(n);
  }
  // Sorted as numbers, so that :2 comes before :10; as text they would change places.
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> displays;
  for (int n : numbers) displays.push_back(":" + std::to_string(n));
  return displays;
}

std::string NoDisplayText(bool waylandSession, const std::vector<std::string>& xwaylandDisplays) {
  if (!waylandSession) return "an X display is needed (DISPLAY is not set).";
  if (xwaylandDisplays.empty()) {
    return "an X display is needed; this Wayland session has none: XWayland is not running (DISPLAY is not set).";
  }
  // The list is not empty here, and its first entry is the lowest number when it comes from
  // XWaylandDisplays.
  const std::string& display = xwaylandDisplays.front();
  return "an X display is needed: DISPLAY is not set, though this Wayland session's XWayland is at " + display +
         " (DISPLAY=" + display + " names it).";
}

}  // namespace pom::qt
