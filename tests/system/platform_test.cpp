// The platform's message model on the headless backend: message tables, sent and posted
// messages, dialog keys, nested modal loops with timers, and the disabled owner.
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dispatch.h"
#include "platform/menu.h"
#include "res/resource.h"
#include "tests/support/system_fixture.h"

namespace {

using pom::headless::ScriptError;

// Private messages from the WM_USER range, so nothing but the probe's own message table gives them
// a meaning; WM_USER + 99 further down has no entry on purpose.
constexpr UINT WM_PROBE_A = WM_USER + 1;
constexpr UINT WM_PROBE_B = WM_USER + 2;

// A dialog on the settings template that writes down what reaches it.
class ProbeDialog : public CDialog {
 public:
  explicit ProbeDialog(UINT id = IDD_SETTINGS, CWnd* parent = nullptr) : CDialog(id, parent) {}
  // Written in the order the handlers run, so comparing it with a list checks order and count
  // together.
  std::vector<std::string> log;
  // When true, a close request is logged but never reaches CDialog::OnClose, so no "cancel"
  // follows it.
  bool swallowClose = false;

  // Only a w of 0 starts the nested sequence; the A1 it posts just logs itself, so the handler
  // does not feed itself for ever. The 7 lets the sender check that the handler's result comes
  // back through SendMessage.
  LRESULT OnProbeA(WPARAM w, LPARAM) {
    log.push_back("A" + std::to_string(w));
    if (w == 0) {
      // Posted first, sent second: the sent one is handled before this handler returns.
      PostMessage(WM_PROBE_A, 1, 0);
      SendMessage(WM_PROBE_B, 2, 0);
      log.push_back("A0 returns");
    }
    return 7;
  }
  LRESULT OnProbeB(WPARAM w, LPARAM) {
    log.push_back("B" + std::to_string(w));
    return 0;
  }
  void OnBrowse() { log.push_back("browse"); }
  void OnTimer(UINT_PTR id) {
    log.push_back("tick" + std::to_string(id));
    CDialog::OnTimer(id);
  }
  // The base handler turns the close into a cancel, which is why a close box normally logs "close"
  // and then "cancel".
  void OnClose() {
    log.push_back("close");
    if (!swallowClose) CDialog::OnClose();
  }

 protected:
  void OnOK() override {
    log.push_back("ok");
    CDialog::OnOK();
  }
  void OnCancel() override {
    log.push_back("cancel");
    CDialog::OnCancel();
  }
  DECLARE_MESSAGE_MAP()
};

// OnOK and OnCancel have no entries here: they are virtual overrides, reached through the base
// class's handling.
BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_MESSAGE(WM_PROBE_A, OnProbeA)
ON_MESSAGE(WM_PROBE_B, OnProbeB)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_WM_TIMER()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class PlatformTest : public SystemTest {};

TEST_F(PlatformTest, SentMessagesRunAtOncePostedOnesInOrderAfterwards) {
  ProbeDialog d;
  // Steps are only queued here; they run inside the loop that DoModal starts, when the window
  // exists.
  ui.Then([&] {
    EXPECT_EQ(d.SendMessage(WM_PROBE_A, 0, 0), 7);
    d.PostMessage(WM_PROBE_B, 3, 0);
  });
  // A step of its own, so that A1 and B3, posted in that order, are both handled before the dialog
  // ends.
  ui.Then([&] { d.EndDialog(IDOK); });
  d.DoModal();
  const std::vector<std::string> expected{"A0", "B2", "A0 returns", "A1", "B3"};
  EXPECT_EQ(d.log, expected);
}

TEST_F(PlatformTest, UnlistedMessagesGetTheDefaultHandling) {
  ProbeDialog d;
  ui.Then([&] {
    // No entry: the default handling answers; the hit test finds the client area.
    HWND w = d.GetSafeHwnd();
    EXPECT_EQ(d.SendMessage(WM_USER + 99, 0, 0), 0);
    // Both points are reckoned from the window's rectangle: 5 in from the corner hits the client
    // area, 5 to the left of it misses the window.
    EXPECT_EQ(d.SendMessage(WM_NCHITTEST, 0, MAKELPARAM_XY(w->rect.left + 5, w->rect.top + 5)), HTCLIENT);
    EXPECT_EQ(d.SendMessage(WM_NCHITTEST, 0, MAKELPARAM_XY(w->rect.left - 5, w->rect.top)), HTNOWHERE);
    // A command entry matches its identifier and notification code only.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BROWSE, 1), 0);
    // The high word carries the notification code. BN_CLICKED is 0, so the message before this
    // one, with code 1, must not log, and a single "browse" remains.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);
    d.EndDialog(IDOK);
  });
  d.DoModal();
  EXPECT_EQ(d.log, std::vector<std::string>{"browse"});
}

struct KeyCase {
  const char* name;
  std::function<void(pom::headless::HeadlessBackend&)> act;
  INT_PTR result;
  std::vector<std::string> log;
};

TEST_F(PlatformTest, DialogKeysAndTheCloseBox) {
  const KeyCase cases[] = {
      {"Enter in the edit box presses the default button",
       [](auto& ui) { ui.Type(IDC_WAIT_MINUTES, "5").Key(VK_RETURN); },
       IDOK,
       {"ok"}},
      {"Enter on a focused push button presses that button",
       [](auto& ui) { ui.Click(IDC_BROWSE).Key(VK_RETURN).Key(VK_ESCAPE); },
       IDCANCEL,
       {"browse", "browse", "cancel"}},
      {"Escape cancels", [](auto& ui) { ui.Key(VK_ESCAPE); }, IDCANCEL, {"cancel"}},
      {"the close box cancels", [](auto& ui) { ui.CloseBox(); }, IDCANCEL, {"close", "cancel"}},
  };
  // Each case gets a fresh dialog but shares the script, so a step left over would leak into the
  // next case; the PendingSteps check catches that.
  for (const KeyCase& c : cases) {
    ProbeDialog d;
    c.act(ui);
    EXPECT_EQ(d.DoModal(), c.result) << c.name;
    EXPECT_EQ(d.log, c.log) << c.name;
    EXPECT_EQ(ui.PendingSteps(), 0u) << c.name;
  }
}

TEST_F(PlatformTest, AWindowThatHandlesCloseItselfStaysOpen) {
  ProbeDialog d;
  d.swallowClose = true;
  ui.CloseBox().Then([&] { EXPECT_TRUE(d.IsWindowVisible()); }).Key(VK_ESCAPE);
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(d.log, (std::vector<std::string>{"close", "cancel"}));
}

// Five ticks are expected: one in the outer dialog, one in the inner, one under the menu and two
// under the box. A loop that held timers back would leave the log short.
TEST_F(PlatformTest, TimersKeepTickingInsideNestedDialogMenuAndBoxLoops) {
  ProbeDialog outer(IDD_SETTINGS);
  ProbeDialog inner(IDD_VERSION);
  ui.Then([&] { outer.SetTimer(1, 10, nullptr); });
  ui.Tick().Then([&] {
    app.m_pMainWnd = &outer;
    EXPECT_EQ(inner.DoModal(), IDCANCEL);
  });
  ui.Tick().Then([&] {
    CMenu menu;
    menu.LoadMenu(IDR_POPUP);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &outer);
  });
  ui.Tick().DismissMenu();
  ui.Key(VK_ESCAPE);  // ends the inner dialog
  ui.Then([&] { AfxMessageBox("box"); });
  ui.Tick(2).AnswerBox();
  ui.Then([&] { outer.EndDialog(IDOK); });
  outer.DoModal();
  EXPECT_EQ(outer.log, (std::vector<std::string>{"tick1", "tick1", "tick1", "tick1", "tick1"}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "box");
  EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(PlatformTest, AModalDialogDisablesItsOwnerButNotItsTimerOrQueue) {
  ProbeDialog owner(IDD_SETTINGS);
  ProbeDialog child(IDD_VERSION);
  // The child is given no parent, so the main window becomes the owner that gets disabled.
  app.m_pMainWnd = &owner;
  ui.Then([&] { owner.SetTimer(1, 10, nullptr); });
  HWND childWindow = nullptr;
  // This step does not return until the child closes; the steps queued after it run in the child's
  // nested loop.
  ui.Then([&] { child.DoModal(); });
  ui.Then([&] {
    // Kept now because the comparison at the end comes after the child's window is gone.
    childWindow = child.GetSafeHwnd();
    EXPECT_FALSE(owner.IsWindowEnabled());
    owner.PostMessage(WM_PROBE_B, 9, 0);
  });
  // Keys and clicks aimed at the owner go nowhere while the child is up.
  ui.Then([&] { pom::input::KeyPressed(owner.GetSafeHwnd(), VK_ESCAPE); });
  ui.Then([&] { AfxMessageBox("nested"); });
  ui.AnswerBox();
  // The box gave the owner back only as it found it: still disabled under the child.
  ui.Then([&] { EXPECT_FALSE(owner.IsWindowEnabled()); });
  ui.Tick().Key(VK_ESCAPE);
  ui.Then([&] {
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.EndDialog(IDOK);
  });
  EXPECT_EQ(owner.DoModal(), IDOK);
  // No "cancel" appears, so the Escape aimed at the disabled owner was dropped, while its posted
  // message and its timer still came through.
  EXPECT_EQ(owner.log, (std::vector<std::string>{"B9", "tick1"}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The box without an owner of its own belongs to the innermost dialog.
  EXPECT_EQ(ui.boxes[0].owner, childWindow);
}

// Two separate causes: a backend that refuses to create, then an identifier without a template.
// The flag is cleared in between so that the second -1 comes from the template alone. No steps are
// queued, as no loop starts.
TEST_F(PlatformTest, DoModalGivesMinusOneWhenTheWindowCannotBeMade) {
  ui.failCreate = true;
  ProbeDialog d;
  EXPECT_EQ(d.DoModal(), -1);
  ProbeDialog missing(4242);
  ui.failCreate = false;
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(PlatformTest, DataExchangeBothWays) {
  class Exchange : public CDialog {
   public:
    Exchange() : CDialog(IDD_SETTINGS) {}
    CString text;
    BOOL checked = FALSE;
    // One function serves both directions: it fills the controls when the dialog opens and reads
    // them back on OK. So "15" and checked go in, and "86399" and unchecked come out.
    void DoDataExchange(CDataExchange* pDX) override {
      DDX_Text(pDX, IDC_WAIT_MINUTES, text);
      DDX_Check(pDX, IDC_USE_WAV, checked);
    }
  } d;
  d.text = "15";
  d.checked = TRUE;
  // Queued ahead of the typing, so it sees the values as the dialog first shows them.
  ui.Then([&] {
    CString shown;
    d.GetDlgItem(IDC_WAIT_MINUTES)->GetWindowText(shown);
    EXPECT_EQ(shown, "15");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_USE_WAV), static_cast<UINT>(BST_CHECKED));
  });
  ui.Type(IDC_WAIT_MINUTES, "86399").Click(IDC_USE_WAV).Click(IDOK);
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.text, "86399");
  EXPECT_FALSE(d.checked);
}

TEST_F(PlatformTest, AScriptThatRunsOutInsideALoopFailsLoudly) {
  ProbeDialog d;
  EXPECT_THROW(d.DoModal(), ScriptError);
  // The same dialog object runs again, so the exception must have left both it and the backend fit
  // for another loop.
  ui.Then([&] {}).Then([&] { d.EndDialog(IDOK); });
  EXPECT_EQ(d.DoModal(), IDOK);
}

}  // namespace
