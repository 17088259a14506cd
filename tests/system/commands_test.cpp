// The popup commands, the deferred dialogs and the settings exchange, on the headless backend.
#include <unistd.h>

#include "creature/creature_dlg.h"
#include "platform/mbcs.h"
#include "tests/support/creature_fixture.h"
#include "tests/support/fake_media.h"
#include "tests/support/temp_dir.h"

namespace {

class CommandsTest : public CreatureFixture {
 protected:
  // Only the dialogs opened after the creature's own count.
  CommandsTest() {
    // Queued in the constructor, this step comes before those a test adds.
    ui.Then([this] { ui.dialogsOpened.clear(); });
  }
  // The command is sent, not posted: when it opens a dialog, SendMessage() returns only after that
  // dialog closes, and the steps queued next run inside it.
  void Choose(UINT command) {
    ui.Then([this, command] { dialog.SendMessage(WM_COMMAND, command, 0); });
  }
  // A step that closes whatever dialog is open with Escape, noting the state while it was up.
  void CloseAnyDialog(int* stateInside) {
    ui.Then([this, stateInside] {
      // With no other dialog open the innermost one is the creature itself; it gets no Escape, and
      // stateInside keeps its value.
      if (HWND d = ui.InnermostDialog(); d && d != dialog.GetSafeHwnd()) {
        *stateInside = dialog.m_pendingCommand;
        pom::input::KeyPressed(d, VK_ESCAPE);
      }
    });
  }
  // The test clock counts milliseconds; dividing drops the fraction, as end times are whole
  // seconds.
  std::time_t NowSeconds() const { return static_cast<std::time_t>(ui.now / 1000); }
};

// The values index the names array in the transition test, so both must keep the same order.
enum class Event { Version, Settings, Tick, ArmedTick };

struct TransitionCase {
  int state;
  Event event;
  int after;
  UINT opened;  // the dialog that opened, or 0
};

// Each state meets each event. A request waits for a tick without a countdown or for the same
// command again, which opens it at once; a different command is dropped, and while a dialog is up
// (PENDING_MODAL) nothing changes the state.
TEST_F(CommandsTest, DeferredCommandTransitions) {
  const TransitionCase cases[] = {
      {PENDING_NONE, Event::Version, PENDING_VERSION, 0},
      {PENDING_NONE, Event::Settings, PENDING_SETTINGS, 0},
      {PENDING_NONE, Event::Tick, PENDING_NONE, 0},
      {PENDING_NONE, Event::ArmedTick, PENDING_NONE, 0},
      {PENDING_SETTINGS, Event::Version, PENDING_SETTINGS, 0},
      {PENDING_SETTINGS, Event::Settings, PENDING_NONE, IDD_SETTINGS},
      {PENDING_SETTINGS, Event::Tick, PENDING_NONE, IDD_SETTINGS},
      {PENDING_SETTINGS, Event::ArmedTick, PENDING_SETTINGS, 0},
      {PENDING_VERSION, Event::Version, PENDING_NONE, IDD_VERSION},
      {PENDING_VERSION, Event::Settings, PENDING_VERSION, 0},
      {PENDING_VERSION, Event::Tick, PENDING_NONE, IDD_VERSION},
      {PENDING_VERSION, Event::ArmedTick, PENDING_VERSION, 0},
      {PENDING_MODAL, Event::Version, PENDING_MODAL, 0},
      {PENDING_MODAL, Event::Settings, PENDING_MODAL, 0},
      {PENDING_MODAL, Event::Tick, PENDING_MODAL, 0},
      {PENDING_MODAL, Event::ArmedTick, PENDING_MODAL, 0},
  };
  const char* names[] = {"Version", "Settings", "tick", "armed tick"};
  // Sized for all rows up front: the queued steps hold references to the elements, which growing
  // the vector would break. An entry still at -1 means that no dialog was seen.
  std::vector<int> inside(std::size(cases), -1);
  std::vector<int> raisesBefore(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TransitionCase& c = cases[i];
    // The steps run only in Run() at the end, so the row is captured by reference to an array that
    // outlives them, and the loop's index by value.
    ui.Then([this, &c, &raisesBefore, i] {
      dialog.m_pendingCommand = c.state;
      // An hour ahead, the end cannot come during the row, so the tick finds the countdown armed
      // and not due.
      dialog.m_alarmTime = c.event == Event::ArmedTick ? NowSeconds() + 3600 : 0;
      ui.dialogsOpened.clear();
      raisesBefore[i] = ui.raises;
    });
    if (c.event == Event::Version) Choose(IDM_VERSION);
    if (c.event == Event::Settings) Choose(IDM_SETTINGS);
    if (c.event == Event::Tick || c.event == Event::ArmedTick) ui.Tick();
    // Queued for every row, as an unexpected dialog left open would spoil the rows after it.
    CloseAnyDialog(&inside[i]);
    ui.Then([this, &c, &inside, &raisesBefore, i, names] {
      const std::string row =
          std::string("from state ") + std::to_string(c.state) + " on " + names[static_cast<int>(c.event)];
      EXPECT_EQ(dialog.m_pendingCommand, c.after) << row;
      const std::vector<UINT> opened = c.opened ? std::vector<UINT>{c.opened} : std::vector<UINT>{};
      EXPECT_EQ(ui.dialogsOpened, opened) << row;
      if (c.opened) {
        EXPECT_EQ(inside[i], PENDING_MODAL) << row;
      }
      // Only an idle tick without a countdown brings the creature to the front.
      const bool raised = c.event == Event::Tick && c.state == PENDING_NONE;
      // The counter runs on through all rows, so only its growth since the row began is compared.
      EXPECT_EQ(ui.raises - raisesBefore[i], raised ? 1 : 0) << row;
    });
  }
  // The last row leaves PENDING_MODAL and an armed countdown behind; both are cleared before the
  // run ends.
  ui.Then([this] {
    dialog.m_alarmTime = 0;
    dialog.m_pendingCommand = PENDING_NONE;
  });
  Run();
}

TEST_F(CommandsTest, AltLettersPressNothingInTheCreatureOrTheVersionDialog) {
  // The creature's hidden button is marked P, the version dialog marks nothing: no letter or
  // digit opens a menu, a dialog or closes one.
  const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  ui.Tick();
  for (char key : keys) ui.AltKey(key);
  // The first choice only records the request; the tick after it opens the dialog.
  Choose(IDM_VERSION);
  ui.Tick();
  for (char key : keys) ui.AltKey(key);
  Check([this] {
    EXPECT_EQ(ui.InnermostDialog() != dialog.GetSafeHwnd(), true) << "the version dialog stays open";
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_VERSION});
  });
  ui.Key(VK_RETURN);
  Run();
}

TEST_F(CommandsTest, VersionThenSettingsBeforeTheNextTickLosesSettings) {
  Choose(IDM_VERSION);
  Choose(IDM_SETTINGS);
  ui.Tick();
  Check([this] { EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_VERSION}); });
  ui.Key(VK_RETURN);  // OK closes the version dialog
  // Three more ticks would open the settings if that request had been kept beside the first.
  ui.Tick(3);
  Check([this] {
    EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_VERSION});
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_NONE);
  });
  Run();
}

TEST_F(CommandsTest, SettingsWhileTheVersionDialogIsUpNeverOpens) {
  Choose(IDM_VERSION);
  ui.Tick();
  // Twice in a row would open the settings at once from an idle state with a request waiting, but
  // here the state is PENDING_MODAL and both are dropped.
  Choose(IDM_SETTINGS);
  Choose(IDM_SETTINGS);
  ui.Tick(2).Key(VK_ESCAPE).Tick(3);
  Check([this] { EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_VERSION}); });
  Run();
}

TEST_F(CommandsTest, TicksUnderTheOpenDialogKeepMovingTheCreatureButDoNotRaiseIt) {
  Choose(IDM_SETTINGS);
  ui.Tick();  // t = 1 opens the dialog; its own move comes after the dialog closes
  int raises = 0;
  Check([this, &raises] {
    raises = ui.raises;
    EXPECT_EQ(ui.Innermost(), pom::headless::LoopKind::Dialog);
  });
  // These run inside the dialog's loop while tick 1 is still waiting for it, and count from 2 to
  // 13.
  ui.Tick(12);
  Check([this, &raises] {
    EXPECT_EQ(dialog.m_tick, 13);
    EXPECT_EQ(WindowRect(), CRect(512 - 1, 384, 569 - 1, 441));
    EXPECT_EQ(ui.raises, raises);
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_MODAL);
  });
  // Escape lets tick 1 go on after its dialog. It sways by the present count, 13, which is 1 pixel
  // left; with its own count of 1 it would jump to 541.
  ui.Key(VK_ESCAPE);
  Check([this] {
    // The outer tick finishes its own move with the fields as they are now.
    EXPECT_EQ(WindowRect(), CRect(512 - 1, 384, 569 - 1, 441));
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_NONE);
  });
  Run();
}

TEST_F(CommandsTest, ConfirmingAWaitWithAWavSavesHidesAndArms) {
  dir.Write("bell.wav", "RIFF");
  const std::string wav = dir.File("bell.wav");
  Choose(IDM_SETTINGS);
  // The tick opens the settings, and the steps chained after it work in the dialog, with the file
  // dialog nested inside while the WAV is chosen.
  ui.Tick().Click(IDC_USE_WAV).Click(IDC_BROWSE).ChooseFile(wav).Type(IDC_WAIT_MINUTES, "5").Click(IDOK);
  Check([this, wav] {
    EXPECT_EQ(dialog.m_waitMinutes, 5);
    EXPECT_EQ(dialog.m_wavPath, wav.c_str());
    // Five minutes are 300 seconds, counted from the moment of OK.
    EXPECT_EQ(dialog.m_alarmTime, NowSeconds() + 300);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_NONE);
    const std::string expected = "[ WaitTime ] =\r\n5\r\n\r\n[ WavFile ] =\r\n" + wav + "\r\n";
    EXPECT_EQ(dir.Read("po.x"), expected);
  });
  Run();
}

TEST_F(CommandsTest, ConfirmingZeroArmsNothingAndKeepsARunningCountdown) {
  Choose(IDM_SETTINGS);
  ui.Tick().Type(IDC_WAIT_MINUTES, "0").Click(IDOK);
  Check([this] {
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(dir.Read("po.x"), "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n\r\n");
    // Armed, then confirmed again with 0 through the icon's menu: the end time stays.
    dialog.m_waitMinutes = 3;
    dialog.ArmCountdown();
    // An armed tick opens nothing, so the request is put in place by hand; the next Settings
    // command then finds it waiting and opens the dialog without a tick.
    dialog.m_pendingCommand = PENDING_SETTINGS;
  });
  std::time_t end = 0;
  // Read in a step of its own, since the countdown is armed only when the queued steps run.
  Check([this, &end] { end = dialog.m_alarmTime; });
  Choose(IDM_SETTINGS);
  ui.Type(IDC_WAIT_MINUTES, "0").Click(IDOK);
  Check([this, &end] {
    EXPECT_EQ(dialog.m_alarmTime, end);
    // The old countdown still runs, so the creature stays hidden, unlike after the first zero.
    EXPECT_FALSE(dialog.IsWindowVisible());
  });
  Run();
}

TEST_F(CommandsTest, ClosingWithoutOkKeepsTheValuesButStopsTheSoundAndComesHome) {
  dir.Write("bell.wav", "RIFF");
  Check([this] {
    dialog.m_waitMinutes = 7;
    dialog.m_wavPath = dir.File("bell.wav").c_str();
    dialog.m_player.Play(&dialog, dialog.m_wavPath);
    ASSERT_EQ(media.open.size(), 1u);
  });
  Choose(IDM_SETTINGS);
  ui.Tick();
  Check([this] {
    // The sound ended before the dialog showed; the browser may wander off.
    EXPECT_TRUE(media.open.empty());
    // Stands in for a file browser that changes the working folder; the checks after closing
    // expect the test's folder again.
    ASSERT_EQ(chdir("/"), 0);
  });
  ui.Type(IDC_WAIT_MINUTES, "42").CloseBox();
  Check([this] {
    EXPECT_EQ(dialog.m_waitMinutes, 7);
    EXPECT_EQ(dialog.m_wavPath, dir.File("bell.wav").c_str());
    EXPECT_EQ(dialog.m_alarmTime, 0);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(std::string(cwd), dir.Path());
    // The file shows neither the typed 42 nor the 7 and the path set in memory: closing without OK
    // saves none of them.
    EXPECT_EQ(dir.Read("po.x"), "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n\r\n");
  });
  Run();
}

TEST_F(CommandsTest, ASecondSettingsWhileArmedOpensAtOnceWithTheCreatureHidden) {
  Check([this] {
    dialog.m_waitMinutes = 10;
    dialog.ArmCountdown();
  });
  Choose(IDM_SETTINGS);
  // Armed ticks leave the request waiting, so the dialog opens only with the second command below.
  ui.Tick(2);
  Check([this] { EXPECT_TRUE(ui.dialogsOpened.empty()); });
  ui.Advance(90 * 1000);
  Choose(IDM_SETTINGS);
  Check([this] {
    EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_SETTINGS});
    EXPECT_FALSE(dialog.IsWindowVisible());
  });
  ui.Type(IDC_WAIT_MINUTES, "2").Click(IDOK);
  Check([this] {
    // The new end is counted from this OK: two minutes from now, replacing what was left of the
    // ten.
    EXPECT_EQ(dialog.m_alarmTime, NowSeconds() + 120);
    EXPECT_FALSE(dialog.IsWindowVisible());
  });
  Run();
}

TEST_F(CommandsTest, ShowCancelsTheCountdownWithoutSoundAndServesTheWaitingRequest) {
  dir.Write("bell.wav", "RIFF");
  Check([this] {
    dialog.m_waitMinutes = 1;
    dialog.m_wavPath = dir.File("bell.wav").c_str();
    dialog.ArmCountdown();
  });
  // The countdown keeps this request waiting through the tick, until Show ends the countdown.
  Choose(IDM_VERSION);
  ui.Tick();
  Choose(IDM_SHOW);
  Check([this] {
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(media.calls.empty());
    // Show itself opens nothing; the next tick, now without a countdown, serves the request.
    EXPECT_EQ(dialog.m_pendingCommand, PENDING_VERSION);
  });
  ui.Tick();
  Check([this] { EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_VERSION}); });
  ui.Key(VK_ESCAPE);
  // Show without a countdown only shows.
  Choose(IDM_SHOW);
  Check([this] { EXPECT_TRUE(dialog.IsWindowVisible()); });
  Run();
}

TEST_F(CommandsTest, ExitWhileASoundPlaysClosesItFirst) {
  dir.Write("bell.wav", "RIFF");
  Check([this] { dialog.m_player.Play(&dialog, dir.File("bell.wav").c_str()); });
  Choose(IDM_EXIT);
  // The script brings its own Exit, so the dialog is run directly, and the sound is checked after
  // the loop has ended.
  app.m_pMainWnd = &dialog;
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_TRUE(media.open.empty());
  // Opening, playing and closing make at least three calls, the closing last.
  ASSERT_GE(media.calls.size(), 3u);
  EXPECT_EQ(media.calls.back().op, FakeMedia::Op::Close);
}

TEST_F(CommandsTest, AClosedDialogGivesTheKeyboardBackOnlyToACreatureThatHadIt) {
  HWND version = nullptr;
  // The creature has the keyboard from its start.
  Check([this] { EXPECT_EQ(ui.focused, dialog.GetSafeHwnd()); });
  Choose(IDM_VERSION);
  ui.Tick();
  Check([this, &version] {
    version = ui.InnermostDialog();
    EXPECT_EQ(ui.focused, version);
  });
  ui.Key(VK_ESCAPE);
  Check([this] { EXPECT_EQ(ui.focused, dialog.GetSafeHwnd()); });
  // Another program's window has it when the dialog opens: the creature takes nothing.
  Check([this] { ui.focused = nullptr; });
  Choose(IDM_VERSION);
  // The opened dialog has taken the keyboard, so it is taken away again before Escape; a creature
  // given it back would show up in the check below.
  ui.Tick().Then([this] { ui.focused = nullptr; }).Key(VK_ESCAPE);
  Check([this] { EXPECT_EQ(ui.focused, nullptr); });
  Run();
}

TEST(ExitFromTheTray, WhileADialogIsOpenItEndsTheRunAtOnce) {
  struct Row {
    const char* open;
    UINT command;
    bool browse;
  } const rows[] = {
      {"the version dialog", IDM_VERSION, false},
      {"the settings dialog", IDM_SETTINGS, false},
      {"the file dialog of the settings dialog", IDM_SETTINGS, true},
  };
  // Each row gets a world of its own, because Exit ends the run.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.open);
    CreatureWorld world;
    world.ui.Then([&] { world.creature.SendMessage(WM_COMMAND, row.command, 0); });
    world.ui.Tick();
    if (row.browse) world.ui.Click(IDC_USE_WAV).Click(IDC_BROWSE);
    // The tray icon's menu is used since it can be reached while a dialog is open, here up to two
    // deep over the creature.
    world.ui.TrayClick(WM_RBUTTONUP).ChooseMenu(IDM_EXIT);
    // Never needed: the run has ended with Exit.
    world.ui.Then([] { ADD_FAILURE() << "the run went on after Exit"; });
    EXPECT_EQ(world.Run(), 1);
    // The one step left is the failure queued above, which shows that it never ran.
    EXPECT_EQ(world.ui.PendingSteps(), 1u);
    // The handler that opened the dialog has still finished on the way out and reset the state.
    EXPECT_EQ(world.creature.m_pendingCommand, PENDING_NONE);
  }
}

TEST_F(CommandsTest, StopSoundClosesThePlayingDevice) {
  dir.Write("bell.wav", "RIFF");
  Check([this] { dialog.m_player.Play(&dialog, dir.File("bell.wav").c_str()); });
  Choose(IDM_STOP_SOUND);
  Check([this] {
    EXPECT_TRUE(media.open.empty());
    EXPECT_EQ(dialog.m_player.m_deviceId, 0u);
  });
  Choose(IDM_STOP_SOUND);
  Run();
  // Open, play and close: the second command finds no device open and adds no call.
  EXPECT_EQ(media.calls.size(), 3u);
}

}  // namespace
