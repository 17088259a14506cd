// The creature comes to the front on every tick without taking the keyboard from the program
// the user is typing into, and takes it when clicked, or when chosen as the active window;
// bare and under several window managers.
// POM_TYPING_SECONDS makes the typing run longer.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// The window manager's name, empty for none.
class FocusOnX : public ::testing::TestWithParam<std::string> {};

XSession::Options On(const std::string& windowManager) {
  XSession::Options options;
  options.windowManager = !windowManager.empty();
  if (options.windowManager) options.windowManagerName = windowManager;
  return options;
}

// Starts the program with the pointer out of its way: the creature's window, or none.
xcb_window_t StartCreature(XSession& session) {
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  const auto creature = session.WaitForRole(kCreature, 10s);
  return creature ? creature->id : XCB_NONE;
}

// Return, where the keyboard is, opens the creature's menu.
bool EnterOpensTheMenu(XSession& session) {
  session.WatchKeyboardGrab();
  session.XDoTool("key Return");
  return session.WaitUntil([&] { return !session.Popups().empty(); }, 3s);
}

TEST_P(FocusOnX, TheEveryTickRaiseLeavesTheKeyboardWithAnotherWindow) {
  const bool windowManager = !GetParam().empty();
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const xcb_window_t creature = session.FindRole(kCreature)->id;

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
  auto at = [&](xcb_window_t w) { return std::find(stacking.begin(), stacking.end(), w) - stacking.begin(); };
  ASSERT_LT(at(other), static_cast<long>(stacking.size()));
  ASSERT_LT(at(creature), static_cast<long>(stacking.size()));
  EXPECT_GT(at(creature), at(other)) << "the creature is not in front";
  session.Screenshot("focus-" + (windowManager ? GetParam() : std::string("bare")));

  // Typed while the creature sways, every key reaches the other window.
  xcb_connection_t* c = session.Connection();
  const uint32_t keys = XCB_EVENT_MASK_KEY_PRESS;
  xcb_change_window_attributes(c, other, XCB_CW_EVENT_MASK, &keys);
  xcb_flush(c);
  const char* seconds = std::getenv("POM_TYPING_SECONDS");
  const int count = 50 * std::max(1, seconds ? std::atoi(seconds) : 1);
  session.XDoTool("type --delay 20 " + std::string(static_cast<std::size_t>(count), 'a'));
  int received = 0;
  session.WaitUntil(
      [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
          if ((e->response_type & 0x7f) == XCB_KEY_PRESS &&
              reinterpret_cast<xcb_key_press_event_t*>(e)->event == other) {
            ++received;
          }
          free(e);
        }
        return received == count;
      },
      10s);
  EXPECT_EQ(received, count) << "keys typed into the other window";
  EXPECT_EQ(session.InputFocus(), other);
}

TEST_P(FocusOnX, AClickGivesTheCreatureTheKeyboardAndEnterThenOpensTheMenu) {
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const bool opened = RetryUntil("a click and Enter open the menu of the creature", 5, [&] {
    const auto creature = session.CreatureInPlace();
    if (!creature) return false;
    session.ClickInWindow(creature->id, XSession::CentreOf(*creature), 1);
    session.XDoTool("mousemove 5 5");
    // Return goes where the keyboard is once the click has been taken, not before.
    if (!session.WaitForKeyboardIn(creature->id, 10s)) return false;
    session.XDoTool("key Return");
    return session.WaitUntil([&] { return !session.Popups().empty(); }, 10s);
  });
  EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(Desktop, FocusOnX, ::testing::Values("", "icewm", "xfwm4", "openbox", "metacity"),
                         [](const auto& info) { return info.param.empty() ? std::string("BareServer") : info.param; });

class ActivatedOnX : public ::testing::TestWithParam<std::string> {};

TEST_P(ActivatedOnX, ChosenAsTheActiveWindowItTakesTheKeyboardAndEnterOpensTheMenu) {
  XSession session(On(GetParam()));
  const xcb_window_t creature = StartCreature(session);
  ASSERT_NE(creature, XCB_NONE);
  // Another program's window has the keyboard; the user then chooses the creature, as in a
  // taskbar, without a click on it.
  const xcb_window_t other = session.OpenOtherWindow(RECT{100, 100, 300, 300});
  session.XDoTool("windowactivate --sync " + std::to_string(other));
  session.XDoTool("windowactivate " + std::to_string(creature));
  ASSERT_TRUE(session.WaitForKeyboardIn(creature, 5s)) << "the creature did not take the keyboard";
  EXPECT_TRUE(EnterOpensTheMenu(session)) << "Enter opened no menu";
}

TEST_P(FocusOnX, ADialogThatClosesGivesTheKeyboardBackToTheCreature) {
  XSession session(On(GetParam()));
  const xcb_window_t creature = StartCreature(session);
  ASSERT_NE(creature, XCB_NONE);
  // It has the keyboard from its start without a manager; a manager's user chooses it.
  if (!GetParam().empty()) session.XDoTool("windowactivate " + std::to_string(creature));
  ASSERT_TRUE(session.WaitForKeyboardIn(creature, 5s)) << "the creature did not take the keyboard";
  ASSERT_TRUE(session.ChooseFromMenu([&] { return EnterOpensTheMenu(session); }, "v", kVersion));
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kVersion); }, 5s));
  ASSERT_TRUE(session.WaitForKeyboardIn(creature, 5s)) << "the keyboard did not come back";
  EXPECT_TRUE(EnterOpensTheMenu(session)) << "Enter opened no menu";
}

INSTANTIATE_TEST_SUITE_P(Managers, ActivatedOnX, ::testing::Values("icewm", "xfwm4", "openbox", "metacity", "kwin_x11"),
                         [](const auto& info) { return info.param; });

}  // namespace
