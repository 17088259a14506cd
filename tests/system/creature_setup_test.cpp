// The creature window's set-up and tear-down on the headless backend.
#include "creature/creature_dlg.h"
#include "tests/support/fresh_process.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"
#include "tray/tray_record.h"

namespace {

// Runs the whole dialog inside a test: the checks are script steps served while DoModal is still
// looping, since the dialog's window is there only then.
class CreatureSetup : public SystemTest {
 protected:
  // Queues both steps before DoModal, which returns only once the dialog has ended: the check
  // first, then the exit command that ends the loop.
  void RunThen(std::function<void()> check) {
    ui.Then(std::move(check));
    ui.Then([this] { dialog.PostMessage(WM_COMMAND, IDM_EXIT, 0); });
    app.m_pMainWnd = &dialog;
    result = dialog.DoModal();
  }
  TempDir dir;
  CCreatureDlg dialog;
  INT_PTR result = 0;
};

TEST_F(CreatureSetup, ShowsExactlyOneFaceAndRestsAtTheScreenCentre) {
  RunThen([this] {
    int visible = 0;
    for (int id : kFaceIds) visible += dialog.GetDlgItem(id)->IsWindowVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
    // The top left corner, not the middle, sits at half the screen: 1024 / 2 = 512 and 768 / 2 =
    // 384; 57 more each way gives 569 and 441.
    EXPECT_EQ(dialog.m_windowRect, CRect(512, 384, 569, 441));
    EXPECT_EQ(dialog.m_screenRect, CRect(0, 0, 1024, 768));
    EXPECT_EQ(dialog.m_tick, 0);
    EXPECT_FALSE(dialog.m_hover);
    EXPECT_FALSE(dialog.m_ncRightDown);
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_NONE);
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_EQ(ui.TimerCount(), 1);
  });
  EXPECT_EQ(result, 1);
}

TEST_F(CreatureSetup, OddScreenHalvesTruncate) {
  ui.screen = RECT{0, 0, 1023, 767};
  // 1023 / 2 gives 511 and 767 / 2 gives 383; adding 57 gives 568 and 440.
  RunThen([this] { EXPECT_EQ(dialog.m_windowRect, CRect(511, 383, 568, 440)); });
}

TEST_F(CreatureSetup, WindowIsCutToTheEllipseOfItsClientWidth) {
  RunThen([this] {
    HWND w = dialog.GetSafeHwnd();
    ASSERT_TRUE(w->hasRegion);
    EXPECT_EQ(w->region, pom::EllipseSpans(0, 1, 57, 57));
    EXPECT_EQ(w->rect.right - w->rect.left, 57);
  });
}

TEST_F(CreatureSetup, AddsTheTrayIconFirstAndRemovesItLast) {
  RunThen([] {});
  // Exactly two records, so no modify came between them.
  ASSERT_EQ(ui.tray.size(), 2u);
  EXPECT_EQ(ui.tray[0].message, NIM_ADD);
  EXPECT_EQ(ui.tray[1].message, NIM_DELETE);
  EXPECT_EQ(ui.tray[1].data.uFlags, NIF_MESSAGE);
}

// The icon goes to the shell once a process: the first creature's add carries it.
TEST_F(CreatureSetup, TheAddRecordCarriesTheApplicationIconTheCallbackAndAnEmptyTip) {
  if (RanInAFreshProcess()) return;
  // Taken while the dialog is up, for the comparison made after it has ended.
  HWND window = nullptr;
  RunThen([&] { window = dialog.GetSafeHwnd(); });
  ASSERT_FALSE(ui.tray.empty());
  const NOTIFYICONDATA& add = ui.tray[0].data;
  EXPECT_EQ(add.cbSize, 88u);
  EXPECT_EQ(add.hWnd, window);
  EXPECT_EQ(add.uID, 100u);
  EXPECT_EQ(add.uCallbackMessage, static_cast<UINT>(WM_USER + 500));
  EXPECT_EQ(add.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(add.hIcon, AfxGetApp()->LoadIcon(IDR_MAINFRAME));
  // Two failed loads would compare equal above, so null is ruled out separately.
  EXPECT_NE(add.hIcon, nullptr);
  EXPECT_STREQ(add.szTip, "");
}

}  // namespace
