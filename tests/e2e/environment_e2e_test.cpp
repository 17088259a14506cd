// The program's start on the desktops people have: without an X display it says so and ends
// instead of aborting in the toolkit, naming XWayland on a Wayland session; on a Wayland session
// it runs on X11 (through XWayland on a real desktop), whatever toolkit platform the environment
// asks for.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

struct NoDisplay {
  const char* name;
  std::vector<std::string> environment;
  std::string message;
  // Said before it, when the environment asks the toolkit for another platform.
  std::string note = {};
};

void PrintTo(const NoDisplay& row, std::ostream* os) { *os << row.name; }

class WithoutAnXDisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(WithoutAnXDisplay, ItSaysSoAndEndsWithAFailure) {
  const LoneRun run = RunProgramAlone(GetParam().environment, 20s);
  ASSERT_TRUE(run.status.has_value()) << "still running; output:\n" << run.output;
  // 1, not a toolkit abort's signal.
  EXPECT_EQ(*run.status, 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  if (!GetParam().note.empty()) {
    EXPECT_NE(run.output.find(GetParam().note), std::string::npos) << run.output;
  }
}

constexpr const char* kNeedsXWayland =
    "pom: an X display is needed; this Wayland session has none: XWayland is not running (DISPLAY is not set).";

INSTANTIATE_TEST_SUITE_P(
    Start, WithoutAnXDisplay,
    ::testing::Values(
        NoDisplay{"displayUnset", {}, "pom: an X display is needed (DISPLAY is not set)."},
        NoDisplay{"waylandOnly", {"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}, kNeedsXWayland},
        NoDisplay{"waylandChosen",
                  {"WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"},
                  kNeedsXWayland,
                  "pom: QT_QPA_PLATFORM=wayland is not used: the creature runs on X11"},
        NoDisplay{"offscreenChosen",
                  {"QT_QPA_PLATFORM=offscreen"},
                  "pom: an X display is needed (DISPLAY is not set).",
                  "pom: QT_QPA_PLATFORM=offscreen is not used"},
        NoDisplay{"x11Chosen", {"QT_QPA_PLATFORM=xcb"}, "pom: an X display is needed (DISPLAY is not set)."},
        NoDisplay{"noServerThere", {"DISPLAY=:64999"}, "pom: cannot open the X display \":64999\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// A compositor found only by its socket in the runtime folder, as when WAYLAND_DISPLAY did not
// reach the program's environment.
TEST(WaylandSocket, ASocketInTheRuntimeFolderTellsThatXWaylandIsNeeded) {
  TempDir runtime;
  const std::string runtimeDir = runtime.File("runtime");
  ASSERT_EQ(mkdir(runtimeDir.c_str(), 0700), 0);
  // A lock file beside nothing is no compositor.
  runtime.Write("runtime/wayland-1.lock", "");
  LoneRun run = RunProgramAlone({"XDG_RUNTIME_DIR=" + runtimeDir}, 20s);
  ASSERT_TRUE(run.status.has_value()) << run.output;
  EXPECT_NE(run.output.find("pom: an X display is needed (DISPLAY is not set)."), std::string::npos) << run.output;

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = runtimeDir + "/wayland-1";
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  run = RunProgramAlone({"XDG_RUNTIME_DIR=" + runtimeDir}, 20s);
  close(fd);
  ASSERT_TRUE(run.status.has_value()) << run.output;
  EXPECT_EQ(*run.status, 1) << run.output;
  EXPECT_NE(run.output.find(kNeedsXWayland), std::string::npos) << run.output;
}

struct ToolkitPlatform {
  const char* name;
  std::vector<std::string> environment;
};

void PrintTo(const ToolkitPlatform& row, std::ostream* os) { *os << row.name; }

class WaylandSession : public ::testing::TestWithParam<ToolkitPlatform> {};

TEST_P(WaylandSession, TheProgramRunsOnX11) {
  if (!HaveCommand("weston")) GTEST_SKIP() << "weston is not installed";
  XSession::Options options;
  options.wayland = true;
  XSession session(options);
  session.XDoTool("mousemove 5 5");
  std::vector<std::string> environment{"WAYLAND_DISPLAY=" + session.WaylandDisplay(), "XDG_SESSION_TYPE=wayland"};
  environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
  session.StartProgram(environment);
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  // The first tick moves it off the origin: a window on the compositor would never show here.
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
  // At the X screen's centre: the toolkit measures the X screen, not a Wayland output.
  EXPECT_EQ(session.FindRole(kCreature)->rect.top, 384);
  // The toolkit's own windows, such as the menu, open on the X server too.
  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const auto status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Start, WaylandSession,
                         ::testing::Values(ToolkitPlatform{"noneChosen", {}},
                                           ToolkitPlatform{"waylandChosen", {"QT_QPA_PLATFORM=wayland"}},
                                           ToolkitPlatform{"waylandFirst", {"QT_QPA_PLATFORM=wayland;xcb"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
