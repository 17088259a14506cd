// The program's start on the desktops people have: without an X display it says so and ends
// instead of aborting in the toolkit; on a Wayland session it still runs on X11 (through
// XWayland on a real desktop); a toolkit platform the user chose is kept.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

struct NoDisplay {
  const char* name;
  std::vector<std::string> environment;
  std::string message;
};

void PrintTo(const NoDisplay& row, std::ostream* os) { *os << row.name; }

class WithoutAnXDisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(WithoutAnXDisplay, ItSaysSoAndEndsWithAFailure) {
  const LoneRun run = RunProgramAlone(GetParam().environment, 20s);
  ASSERT_TRUE(run.status.has_value()) << "still running; output:\n" << run.output;
  // 1, not a toolkit abort's signal.
  EXPECT_EQ(*run.status, 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Start, WithoutAnXDisplay,
    ::testing::Values(NoDisplay{"displayUnset", {}, "pom: an X display is needed (DISPLAY is not set)."},
                      NoDisplay{"waylandOnly",
                                {"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"},
                                "pom: an X display is needed (DISPLAY is not set)."},
                      NoDisplay{"x11Chosen", {"QT_QPA_PLATFORM=xcb"}, "pom: an X display is needed"},
                      NoDisplay{"noServerThere", {"DISPLAY=:64999"}, "pom: cannot open the X display \":64999\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenPlatform, APlatformTheUserChoseIsKeptEvenWithoutADisplay) {
  TempDir runtime;
  const std::string runtimeDir = runtime.File("runtime");
  ASSERT_EQ(mkdir(runtimeDir.c_str(), 0700), 0);
  const LoneRun run = RunProgramAlone(
      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeDir, "SDL_AUDIODRIVER=dummy"}, 2s);
  // Still running when it was ended: it started on the platform it was given.
  EXPECT_FALSE(run.status.has_value()) << "ended with " << *run.status << ":\n" << run.output;
  EXPECT_EQ(run.output.find("X display"), std::string::npos) << run.output;
}

TEST(WaylandSession, TheProgramStillRunsOnX11) {
  if (!HaveCommand("weston")) GTEST_SKIP() << "weston is not installed";
  XSession::Options options;
  options.wayland = true;
  XSession session(options);
  session.XDoTool("mousemove 5 5");
  session.StartProgram({"WAYLAND_DISPLAY=" + session.WaylandDisplay(), "XDG_SESSION_TYPE=wayland"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  // The first tick moves it off the origin.
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
  // At the X screen's centre: the toolkit measures the X screen, not a Wayland output.
  EXPECT_EQ(session.FindRole(kCreature)->rect.top, 384);
  // The toolkit's own windows, such as the menu, open on the X server too.
  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const auto status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

}  // namespace
