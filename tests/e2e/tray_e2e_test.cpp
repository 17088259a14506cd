// The notification-area icon on a real X server with a tray host (trayer): it shows, and its
// right click opens the creature's menu at the pointer.
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

TEST(TrayOnX, TheIconShowsAndItsRightClickOpensTheMenuAtThePointer) {
  XSession session(XSession::Options{false, true});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  std::optional<XWindowInfo> icon;
  ASSERT_TRUE(session.WaitUntil([&] { return (icon = session.TrayIcon()).has_value(); }, 10s));
  const int x = (icon->rect.left + icon->rect.right) / 2;
  const int y = (icon->rect.top + icon->rect.bottom) / 2;
  ASSERT_TRUE(session.OpenMenuOfIcon());
  const XWindowInfo menu = session.Popups().front();
  // At the pointer, kept on the screen.
  EXPECT_LE(menu.rect.left, x);
  EXPECT_GE(menu.rect.right, x);
  EXPECT_NEAR(menu.rect.top, y, 2);
  session.Screenshot("tray-menu");
  ASSERT_TRUE(session.ChooseExitFromTheOpenMenu().has_value());
}

TEST(TrayOnX, WithoutATrayHostTheProgramRunsNormally) {
  XSession session(XSession::Options{false, false});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(session.ProgramRunning());
  EXPECT_FALSE(session.TrayIcon().has_value());
}

}  // namespace
