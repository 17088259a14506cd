// The creature under the pointer, keys and the tick, on the headless backend.
#include "creature/creature_dlg.h"
#include "creature/sway.h"
#include "tests/support/creature_fixture.h"
#include "tests/support/temp_dir.h"
#include "tray/tray_record.h"

namespace {

using pom::input::Button;

class CreatureTest : public CreatureFixture {};

TEST_F(CreatureTest, EveryTickSwaysAroundTheRestingPlaceAndRaisesIt) {
  ui.Tick();
  Check([this] {
    EXPECT_EQ(dialog.m_tick, 1);
    EXPECT_EQ(WindowRect(), CRect(541, 384, 598, 441));
    EXPECT_EQ(ui.raises, 1);
  });
  ui.Tick(24);
  Check([this] {
    EXPECT_EQ(WindowRect(), CRect(512 - 30, 384, 569 - 30, 441));
    EXPECT_EQ(dialog.m_windowRect, CRect(512, 384, 569, 441));
    EXPECT_EQ(ui.raises, 25);
  });
  EXPECT_EQ(Run(), 1);
}

TEST_F(CreatureTest, ARestingPointerKeepsItDodgingUntilItNoLongerTouchesTheBody) {
  ui.Tick(12);  // dx 1: the window is at (513, 384)
  ui.MovePointer({541, 420});
  Check([this] {
    EXPECT_TRUE(dialog.m_hover);
    EXPECT_EQ(dialog.m_windowRect, CRect(513, 384, 570, 441));
  });
  // The pointer stays put; each move under it is hit-tested again, so the shifts add up.
  const CRect expected[] = {{512, 379, 569, 436}, {507, 374, 564, 431}, {498, 369, 555, 426}};
  for (const CRect& r : expected) {
    ui.Tick();
    Check([this, r] {
      EXPECT_EQ(WindowRect(), r) << "tick " << dialog.m_tick;
      EXPECT_EQ(dialog.m_windowRect, r) << "tick " << dialog.m_tick;
    });
  }
  // Tick 16 moves it off the pointer: no hit test, no more dodging.
  ui.Tick();
  Check([this] {
    EXPECT_EQ(WindowRect(), CRect(486, 364, 543, 421));
    EXPECT_EQ(dialog.m_windowRect, CRect(498, 369, 555, 426));
    EXPECT_FALSE(dialog.m_hover);
  });
  ui.Tick();
  Check([this] { EXPECT_EQ(WindowRect(), CRect(498 - 16, 369, 555 - 16, 426)); });
  Run();
}

TEST_F(CreatureTest, DraggedByTheBodyItGoesOnSwayingWhereDropped) {
  ui.Tick();  // at (541, 384)
  ui.Press(Button::Left, {570, 412}).MovePointer({300, 200});
  Check([this] { EXPECT_EQ(WindowRect(), CRect(271, 172, 328, 229)); });
  // Ticks while held do not pull it away from the pointer.
  ui.Tick(3).MovePointer({310, 220});
  Check([this] { EXPECT_EQ(WindowRect(), CRect(281, 192, 338, 249)); });
  ui.Release(Button::Left, {310, 220});
  Check([this] {
    EXPECT_EQ(dialog.m_windowRect, CRect(281, 192, 338, 249));
    EXPECT_TRUE(dialog.m_hover);
  });
  ui.MovePointer({900, 700}).Tick();
  Check([this] {
    // t = 5 sways by 24; the hover of the drop still dodges once, upwards (pointer below).
    EXPECT_EQ(WindowRect(), CRect(281 + 24, 192 - 5, 338 + 24, 249 - 5));
  });
  Run();
}

TEST_F(CreatureTest, StoppedShortOfThePointerByTheWindowSystemItRestsWhereItWasStopped) {
  ui.Tick();  // at (541, 384)
  ui.Press(Button::Left, {570, 412}).MovePointer({570, 740});
  // A window manager keeps it above a panel at the bottom, 40 pixels high.
  Check([this] { pom::input::WindowPlaced(dialog.GetSafeHwnd(), RECT{541, 671, 598, 728}); });
  // Released on the panel, away from the body.
  ui.Release(Button::Left, {570, 740});
  Check([this] { EXPECT_EQ(dialog.m_windowRect, CRect(541, 671, 598, 728)); });
  // t = 2 sways by 29; the hover of the press still dodges once, upwards (pointer below).
  ui.Tick();
  Check([this] { EXPECT_EQ(WindowRect(), CRect(541 + 29, 671 - 5, 598 + 29, 728 - 5)); });
  Run();
}

TEST_F(CreatureTest, RightClickOnTheBodyOpensThePopupMenuAtThePointer) {
  ui.Tick().ClickAt(Button::Right, {570, 412});
  Check([this] {
    ASSERT_EQ(ui.menus.size(), 1u);
    const auto& m = ui.menus[0];
    EXPECT_EQ(m.at, (POINT{570, 412}));
    EXPECT_EQ(m.owner, dialog.GetSafeHwnd());
    const std::vector<std::pair<UINT, std::string>> items{
        {IDM_VERSION, "バージョン(&V)"},  {0, ""}, {IDM_SETTINGS, "設定(&S)"}, {IDM_STOP_SOUND, "音を止める(&W)"},
        {IDM_SHOW, "Pom を表示する(&A)"}, {0, ""}, {IDM_EXIT, "終了(&X)"}};
    EXPECT_EQ(m.items, items);
    EXPECT_FALSE(dialog.m_ncRightDown);
  });
  ui.Tick().ChooseMenu(IDM_EXIT);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(ui.PendingSteps(), 1u);  // the final Exit was never needed
}

TEST_F(CreatureTest, RightPressReleasedElsewhereLatchesUntilARightRelease) {
  ui.Tick().Press(Button::Right, {570, 412}).Release(Button::Right, {900, 700});
  Check([this] {
    EXPECT_TRUE(dialog.m_ncRightDown);
    EXPECT_TRUE(ui.menus.empty());
  });
  // The press itself was hit-tested before the latch: re-based, and one dodge follows.
  ui.Tick();
  Check([this] { EXPECT_EQ(WindowRect(), CRect(570, 379, 627, 436)); });
  // While latched the body is plain client area: no drag, no dodge, no re-basing.
  ui.Press(Button::Left, {600, 410}).MovePointer({300, 300}).Release(Button::Left, {300, 300});
  ui.MovePointer({600, 410});
  Check([this] {
    EXPECT_EQ(WindowRect(), CRect(570, 379, 627, 436));
    EXPECT_FALSE(dialog.m_hover);
    EXPECT_EQ(dialog.m_windowRect, CRect(541, 384, 598, 441));
  });
  // The notification-area icon's right click clears it and opens the menu at the pointer.
  ui.TrayClick(WM_RBUTTONUP).DismissMenu();
  Check([this] {
    EXPECT_FALSE(dialog.m_ncRightDown);
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].at, (POINT{600, 410}));
  });
  Run();
}

TEST_F(CreatureTest, RightPressElsewhereReleasedOverTheBodyOpensNoMenu) {
  ui.Tick().Press(Button::Right, {900, 700}).MovePointer({570, 412}).Release(Button::Right, {570, 412});
  Check([this] {
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_FALSE(dialog.m_ncRightDown);
  });
  Run();
}

TEST_F(CreatureTest, EnterOpensTheMenuAtTheStoredCentreWhileSwayed) {
  ui.Tick().Key(VK_RETURN).DismissMenu();
  Check([this] {
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].at, (POINT{540, 412}));
    EXPECT_EQ(WindowRect().left, 541);
  });
  Run();
}

TEST_F(CreatureTest, EscapeOkAndCloseRequestsLeaveItRunning) {
  ui.Key(VK_ESCAPE).CloseBox();
  Check([this] { dialog.SendMessage(WM_COMMAND, IDOK, 0); });
  ui.Tick();
  Check([this] {
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.m_tick, 1);
  });
  EXPECT_EQ(Run(), 1);
}

TEST_F(CreatureTest, OnlyARightReleaseOnItsOwnIconOpensTheMenu) {
  const std::pair<WPARAM, LPARAM> ignored[] = {{TRAY_ICON_ID, WM_LBUTTONUP},
                                               {TRAY_ICON_ID, WM_RBUTTONDOWN},
                                               {TRAY_ICON_ID, WM_MOUSEMOVE},
                                               {TRAY_ICON_ID, WM_LBUTTONDBLCLK},
                                               {TRAY_ICON_ID + 1, WM_RBUTTONUP}};
  Check([this, ignored] {
    for (const auto& [w, l] : ignored) EXPECT_EQ(dialog.SendMessage(WM_TRAY_NOTIFY, w, l), 0);
  });
  ui.Tick();
  Check([this] { EXPECT_TRUE(ui.menus.empty()); });
  Check([this] { dialog.SendMessage(WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_RBUTTONUP); });
  ui.DismissMenu();
  Check([this] { EXPECT_EQ(ui.menus.size(), 1u); });
  Run();
}

TEST_F(CreatureTest, MinimisedItDrawsItsIconCentred) {
  ui.iconic = true;
  Check([this] { dialog.SendMessage(WM_PAINT, 0, 0); });
  Check([this] {
    ASSERT_EQ(ui.iconsDrawn.size(), 1u);
    EXPECT_EQ(ui.iconsDrawn[0].x, 13);
    EXPECT_EQ(ui.iconsDrawn[0].y, 13);
    EXPECT_EQ(ui.iconsDrawn[0].icon, dialog.m_hIcon);
    EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON, 0, 0)), dialog.m_hIcon);
  });
  Run();
}

}  // namespace
