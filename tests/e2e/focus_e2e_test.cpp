// The creature comes to the front on every tick without taking the keyboard from the program
// the user is typing into; bare and under a window manager.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/x_session.h"

namespace {

using namespace std::chrono_literals;

class FocusOnX : public ::testing::TestWithParam<bool> {};

TEST_P(FocusOnX, TheEveryTickRaiseLeavesTheKeyboardWithAnotherWindow) {
  const bool windowManager = GetParam();
  XSession session(XSession::Options{windowManager, false});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole("pom-dialog-102", 10s));
  const xcb_window_t creature = session.FindRole("pom-dialog-102")->id;

  // Another program's window over the place where the creature sways, given the keyboard.
  const xcb_window_t other = session.OpenOtherWindow(RECT{300, 250, 800, 550});
  if (windowManager) {
    session.XDoTool("windowactivate --sync " + std::to_string(other));
  } else {
    session.XDoTool("windowfocus --sync " + std::to_string(other));
  }
  ASSERT_EQ(session.InputFocus(), other);

  // A second of ticks: the creature stays in front, the keyboard stays where it was.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(session.InputFocus(), other) << "after " << (i + 1) * 20 << " ms";
    if (windowManager) {
      ASSERT_EQ(session.ActiveWindow(), other) << "after " << (i + 1) * 20 << " ms";
    }
  }
  const std::vector<xcb_window_t> stacking = session.Stacking();
  // Both lists hold the program windows themselves: the root's children, or the managed clients.
  auto at = [&](xcb_window_t w) {
    return std::find(stacking.begin(), stacking.end(), w) - stacking.begin();
  };
  ASSERT_LT(at(other), static_cast<long>(stacking.size()));
  ASSERT_LT(at(creature), static_cast<long>(stacking.size()));
  EXPECT_GT(at(creature), at(other)) << "the creature is not in front";
  session.Screenshot(std::string("focus-") + (windowManager ? "wm" : "bare"));
}

INSTANTIATE_TEST_SUITE_P(Desktop, FocusOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "BareServer"; });

}  // namespace
