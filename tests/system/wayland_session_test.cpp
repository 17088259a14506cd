// What start-up tells on a Wayland session without DISPLAY: the X displays of the session's
// XWayland, found by the process each display's lock file names, in a made-up /tmp; and the line
// told for each case.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/wayland_session.h"
#include "tests/support/temp_dir.h"

// Three table-driven suites each call one function and compare its result with the row's expected
// value. The display suite builds a directory tree for each row, with listening sockets, lock
// files and, where a row asks for one, a child process. The compositor's socket is set up first,
// because the list found from it is an input to the display search. The other two suites pass
// their row's values straight through and touch no files of their own.
extern char** environ;

namespace {

using pom::qt::NoDisplayText;
using pom::qt::WaylandSockets;
using pom::qt::XWaylandDisplays;

// Who a display's lock file names.
enum class Holder { kCompositor, kXWayland, kOther, kNobody, kNoLock };

struct Display {
  int number;
  Holder holder;
  bool socket = true;  // else a plain file stands where its socket would be
};

struct Case {
  const char* name;
  std::vector<Display> displays;
  bool compositor;  // the session has a compositor's socket
  // Expected names in ascending display number, whatever order the displays are listed in: 12, 0,
  // 7, 5 gives ":7", ":12".
  std::vector<std::string> found;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class XWaylandDisplaysFound : public ::testing::TestWithParam<Case> {
 protected:
  // Runs after a failed assertion too, so it releases only what was set up. The test above zero
  // matters: kill with -1 would signal every process this user may signal. waitpid then reaps the
  // child so that no zombie is left.
  void TearDown() override {
    if (m_lock >= 0) close(m_lock);
    for (int fd : m_sockets) close(fd);
    if (m_xwayland > 0) {
      kill(m_xwayland, SIGKILL);
      waitpid(m_xwayland, nullptr, 0);
    }
  }

  // Binds a listening socket at the path and keeps its descriptor in m_sockets, so it goes on
  // listening until TearDown.
  void Socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because copy writes no terminator: the zeroed structure must have at least
    // one byte left after the path to end it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    m_sockets.push_back(fd);
  }

  // A process named as XWayland's is: a copy of sleep under that name.
  pid_t XWayland() {
    // One child serves every display of a row that asks for it.
    if (m_xwayland > 0) return m_xwayland;
    const std::string copy = m_tmp.File("Xwayland");
    std::filesystem::copy_file("/bin/sleep", copy);
    chmod(copy.c_str(), 0755);
    char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>("60"), nullptr};
    if (posix_spawn(&m_xwayland, copy.c_str(), nullptr, nullptr, argv, environ) != 0) m_xwayland = -1;
    // Named once it runs the copy.
    for (int i = 0; i < 500; ++i) {
      FILE* comm = std::fopen(("/proc/" + std::to_string(m_xwayland) + "/comm").c_str(), "r");
      char name[32] = {};
      // The kernel's name for a process is its executable's base name, cut to 15 characters, so
      // the eight of "Xwayland" fit. fgets keeps the newline, hence its place in the comparison.
      const bool named = comm && std::fgets(name, sizeof name, comm) && std::string(name) == "Xwayland\n";
      if (comm) std::fclose(comm);
      if (named) break;
      // Until the child has executed the copy it can still carry the old name. 500 tries 2 ms
      // apart bound the wait to about a second.
      usleep(2000);
    }
    return m_xwayland;
  }

  TempDir m_tmp;
  int m_lock = -1;
  std::vector<int> m_sockets;
  pid_t m_xwayland = -1;
};

TEST_P(XWaylandDisplaysFound, ByTheProcessItsLockFileNames) {
  const Case& row = GetParam();
  const std::string runtime = m_tmp.File("runtime");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(m_tmp.File(".X11-unix").c_str(), 01777), 0);
  // Stays empty without a compositor, which is why the NoCompositor row finds nothing although
  // both its displays have live holders.
  std::vector<std::string> sockets;
  if (row.compositor) {
    // This test stands for the compositor: it holds its socket's lock open, as a compositor does.
    Socket(runtime + "/wayland-0");
    // Close-on-exec keeps the spawned child from inheriting this descriptor and holding the lock
    // as well.
    m_lock = open((runtime + "/wayland-0.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(m_lock, 0);
    // With no display name given, the socket has to be found by looking in the folder.
    sockets = WaylandSockets(nullptr, runtime.c_str());
    ASSERT_EQ(sockets, std::vector<std::string>{runtime + "/wayland-0"});
  }
  for (const Display& d : row.displays) {
    const std::string n = std::to_string(d.number);
    if (d.socket) {
      Socket(m_tmp.File(".X11-unix/X" + n));
    } else {
      m_tmp.Write(".X11-unix/X" + n, "");
    }
    long pid = 0;
    switch (d.holder) {
      case Holder::kCompositor:
        pid = getpid();
        break;
      case Holder::kXWayland:
        pid = XWayland();
        break;
      case Holder::kOther:
        pid = getppid();
        break;
      case Holder::kNobody:
        // Far above the highest process id Linux hands out, so no process can have it.
        pid = INT_MAX;
        break;
      case Holder::kNoLock:
        // Continues the loop over displays, not just the switch, so no lock file is written.
        continue;
    }
    char text[16];
    // An X lock file holds the id right-aligned in ten columns and a newline: 1234 becomes six
    // spaces, the digits and the newline. INT_MAX has ten digits, so 11 characters and the
    // terminator fit in 16.
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    m_tmp.Write(".X" + n + "-lock", text);
  }
  EXPECT_EQ(XWaylandDisplays(sockets, m_tmp.Path()), row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, XWaylandDisplaysFound,
    ::testing::Values(
        Case{"TheCompositorsOwn", {{7, Holder::kCompositor}}, true, {":7"}},
        Case{"AnXWaylandProcess", {{3, Holder::kXWayland}}, true, {":3"}},
        Case{"InOrderAmongOthers",
             {{12, Holder::kCompositor}, {0, Holder::kOther}, {7, Holder::kXWayland}, {5, Holder::kNobody}},
             true,
             {":7", ":12"}},
        Case{"AnotherProgramsServer", {{4, Holder::kOther}}, true, {}},
        Case{"AStaleLock", {{4, Holder::kNobody}}, true, {}}, Case{"NoLockFile", {{4, Holder::kNoLock}}, true, {}},
        Case{"NoSocketBesideTheLock", {{4, Holder::kCompositor, false}}, true, {}},
        Case{"NoCompositor", {{4, Holder::kCompositor}, {5, Holder::kXWayland}}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Sockets {
  const char* name;
  const char* waylandDisplay;
  std::vector<std::string> found;  // in the runtime folder "/run/user/1000"
};

void PrintTo(const Sockets& row, std::ostream* os) { *os << row.name; }

class CompositorSockets : public ::testing::TestWithParam<Sockets> {};

TEST_P(CompositorSockets, AreNamedOrFoundInTheRuntimeFolder) {
  EXPECT_EQ(WaylandSockets(GetParam().waylandDisplay, "/run/user/1000"), GetParam().found);
}

// A bare name is joined to the runtime folder, while an absolute path is taken as it stands.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompositorSockets,
    ::testing::Values(Sockets{"ANameInTheRuntimeFolder", "wayland-1", {"/run/user/1000/wayland-1"}},
                      Sockets{"APath", "/tmp/w/wayland-0", {"/tmp/w/wayland-0"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Told {
  const char* name;
  bool waylandSession;
  std::vector<std::string> xwayland;
  const char* text;
};

void PrintTo(const Told& row, std::ostream* os) { *os << row.name; }

class NoDisplayTold : public ::testing::TestWithParam<Told> {};

TEST_P(NoDisplayTold, NamesWhatIsMissing) {
  EXPECT_EQ(NoDisplayText(GetParam().waylandSession, GetParam().xwayland), GetParam().text);
}

// Without a Wayland session the display list makes no difference to the text. With one, only the
// first display is named: ":1", ":2" gives ":1".
INSTANTIATE_TEST_SUITE_P(
    Rows, NoDisplayTold,
    ::testing::Values(
        Told{"NoWaylandSession", false, {}, "an X display is needed (DISPLAY is not set)."},
        Told{"NoWaylandSessionWhateverDisplaysThereAre", false, {":0"}, "an X display is needed (DISPLAY is not set)."},
        Told{"WaylandWithoutXWayland",
             true,
             {},
             "an X display is needed; this Wayland session has none: XWayland is not running (DISPLAY is not set)."},
        Told{"WaylandWithXWayland",
             true,
             {":1", ":2"},
             "an X display is needed: DISPLAY is not set, though this Wayland session's XWayland is at :1 "
             "(DISPLAY=:1 names it)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
