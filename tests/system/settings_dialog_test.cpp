// The settings dialog on the headless backend: its initial state, the wait text and its range
// warning, the WAV choice with the file browser, and closing without OK.
#include <climits>
#include <filesystem>
#include <string>

#include "creature/creature_dlg.h"
#include "platform/file_dialog.h"
#include "settings/settings_dlg.h"
#include "tests/support/roles.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Compared whole with the text of the message box, so the \r\n between the two sentences and the
// blanks inside the brackets count.
const char kWarning[] =
    "タイマー時間は、0( 分 ) から 86400( 分 ) の間で指定してください。\r\n"
    "( 86400 分は、24 時間に相当します。 )";

// Drives one modal settings dialog per case from a script. The ui calls queue keys, clicks,
// answers and checks in order, and nothing happens to the dialog until DoModal runs and works
// through them. Each script therefore has to end with something that closes the dialog, and the
// expectations written after DoModal look at what was handed back. Queued checks see the controls
// while their windows still exist.
class SettingsDialog : public SystemTest {
 protected:
  // Both sounds are real files on disk, because the dialog's opening state depends on whether the
  // given path exists. Tests that need a missing file remove gong.wav first.
  SettingsDialog() {
    std::filesystem::create_directory(dir.File("snd"));
    dir.Write("snd/bell.wav", "RIFF");
    dir.Write("snd/gong.wav", "RIFF");
    bell = dir.File("snd/bell.wav");
    gong = dir.File("snd/gong.wav");
  }
  // A dialog as the settings exchange hands it over.
  void Give(CSettingsDlg& d, int wait, const std::string& path) {
    d.m_waitMinutes = wait;
    d.m_wavPath = path.c_str();
    d.m_startDir = dir.Path().c_str();
  }
  // Queues a check at this point of the script. The check is copied into the step, but the dialog
  // is held by reference, so it must live until DoModal has returned.
  void Look(std::function<void(CSettingsDlg&)> check, CSettingsDlg& d) {
    ui.Then([&d, check] { check(d); });
  }
  static CString Text(CSettingsDlg& d, int id) {
    CString text;
    d.GetDlgItem(id)->GetWindowText(text);
    return text;
  }
  static bool Enabled(CSettingsDlg& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  static bool Ticked(CSettingsDlg& d) { return d.IsDlgButtonChecked(IDC_USE_WAV) == BST_CHECKED; }

  TempDir dir;
  std::string bell, gong;
};

TEST_F(SettingsDialog, OpensWithTheWaitAndAUsableFileTicked) {
  CSettingsDlg d;
  Give(d, 15, bell);
  Look(
      [](CSettingsDlg& d) {
        EXPECT_EQ(Text(d, IDC_WAIT_MINUTES), "15");
        EXPECT_TRUE(Ticked(d));
        EXPECT_TRUE(Enabled(d, IDC_BROWSE));
        EXPECT_EQ(Text(d, IDC_BROWSE), "bell.wav");
      },
      d);
  // Queued before DoModal, since that call does not return until the dialog is closed.
  ui.Key(VK_ESCAPE);
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(ui.dialogsOpened, std::vector<UINT>{IDD_SETTINGS});
}

TEST_F(SettingsDialog, OpensWithoutAUsableFileCleared) {
  std::filesystem::remove(gong);
  // Two ways to have no usable file: no path at all, and a path whose file has been deleted. Both
  // must open alike.
  for (const std::string& path : {std::string(), gong}) {
    SCOPED_TRACE("path \"" + path + "\"");
    CSettingsDlg d;
    // The negative wait shows that opening does no range check: -7 appears as it is, although OK
    // would refuse it.
    Give(d, -7, path);
    Look(
        [](CSettingsDlg& d) {
          EXPECT_EQ(Text(d, IDC_WAIT_MINUTES), "-7");
          EXPECT_FALSE(Ticked(d));
          EXPECT_FALSE(Enabled(d, IDC_BROWSE));
          EXPECT_EQ(Text(d, IDC_BROWSE), "参照(&R)");
        },
        d);
    ui.CloseBox();
    EXPECT_EQ(d.DoModal(), IDCANCEL);
  }
}

// A missing file clears the box at opening but the dialog still holds its path. OK with the box
// clear gives an empty path; ticking first gives the old path back, even though the file is still
// gone.
TEST_F(SettingsDialog, DeletedFileIsHandedBackOnlyWhenTheBoxIsTickedAgain) {
  std::filesystem::remove(gong);
  for (const bool tick : {false, true}) {
    SCOPED_TRACE(tick ? "ticked again" : "left cleared");
    CSettingsDlg d;
    Give(d, 5, gong);
    if (tick) ui.Click(IDC_USE_WAV);
    ui.Click(IDOK);
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_wavPath, tick ? gong.c_str() : "");
    EXPECT_EQ(d.m_waitMinutes, 5);
  }
}

struct WaitRow {
  const char* text;
  bool accepted;
  int wait;  // handed back, or held after the refusal
};

// GoogleTest finds this overload through the namespace of WaitRow, so it has to stay beside the
// struct. It makes PrintToString name the failing text in the trace.
void PrintTo(const WaitRow& r, std::ostream* os) { *os << "text \"" << r.text << "\""; }

TEST_F(SettingsDialog, WaitTextIsReadAsAtoiAndOnlyZeroTo86399Passes) {
  // Text without leading digits reads as 0 and passes, and trailing letters are dropped, so
  // "15abc" gives 15. Values too big for an int stick at its limits: 4294967297 is 2^32 + 1 and
  // would become an acceptable 1 if it were merely cut to 32 bits, so INT_MAX is expected and
  // refused.
  const WaitRow rows[] = {
      {"0", true, 0},
      {"86399", true, 86399},
      {" ", true, 0},
      {"abc", true, 0},
      {"15abc", true, 15},
      {"", true, 0},
      {" +42", true, 42},
      {"86400", false, 86400},
      {"-1", false, -1},
      {"99999999999", false, INT_MAX},
      {"4294967297", false, INT_MAX},
      {"-99999999999", false, INT_MIN},
  };
  for (const WaitRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    // The list of boxes lasts for the whole test. Without clearing it, the second refused row
    // would count two warnings.
    ui.boxes.clear();
    CSettingsDlg d;
    Give(d, 7, bell);
    ui.Type(IDC_WAIT_MINUTES, row.text).Key(VK_RETURN);
    if (row.accepted) {
      EXPECT_EQ(d.DoModal(), IDOK);
      EXPECT_EQ(d.m_waitMinutes, row.wait);
      EXPECT_EQ(d.m_wavPath, bell.c_str());
      EXPECT_TRUE(ui.boxes.empty());
      continue;
    }
    // The warning opens while Return is being handled, so its answer must come next in the script,
    // before the checks that look at the dialog again.
    ui.AnswerBox(IDOK);
    // The window handle exists only while DoModal runs, so a step copies it out for the owner
    // comparison afterwards.
    HWND self = nullptr;
    Look(
        [&row, &self](CSettingsDlg& d) {
          self = d.GetSafeHwnd();
          // The refused number is already in the member at this point, even though the dialog
          // stays open.
          EXPECT_EQ(d.m_waitMinutes, row.wait);
          EXPECT_EQ(Text(d, IDC_WAIT_MINUTES), row.text) << "the user's text stays";
        },
        d);
    ui.Key(VK_ESCAPE);
    EXPECT_EQ(d.DoModal(), IDCANCEL) << "the warning kept the dialog open until Escape";
    // A fatal assertion, because the lines below index the first box.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kWarning);
    EXPECT_EQ(ui.boxes[0].caption, kWarningTitle);
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(ui.boxes[0].owner, self) << "the dialog owns the warning";
  }
}

TEST_F(SettingsDialog, TickClearTickKeepsTheChosenFile) {
  CSettingsDlg d;
  // With no path the box starts clear and the browse button disabled, so the first click has to
  // tick it.
  Give(d, 5, "");
  ui.Click(IDC_USE_WAV);
  Look(
      [](CSettingsDlg& d) {
        EXPECT_TRUE(Enabled(d, IDC_BROWSE));
        EXPECT_EQ(d.GetSafeHwnd()->focus, d.GetDlgItem(IDC_BROWSE)->GetSafeHwnd())
            << "the browse button takes the focus";
      },
      d);
  ui.Click(IDC_BROWSE).ChooseFile(bell);
  Look([](CSettingsDlg& d) { EXPECT_EQ(Text(d, IDC_BROWSE), "bell.wav"); }, d);
  // Clearing disables the button but leaves the file name on it, which is what lets the next tick
  // bring the same file back without browsing again.
  ui.Click(IDC_USE_WAV);
  Look(
      [](CSettingsDlg& d) {
        EXPECT_FALSE(Enabled(d, IDC_BROWSE));
        EXPECT_EQ(Text(d, IDC_BROWSE), "bell.wav");
      },
      d);
  ui.Click(IDC_USE_WAV);
  Look(
      [](CSettingsDlg& d) {
        EXPECT_TRUE(Enabled(d, IDC_BROWSE));
        EXPECT_EQ(Text(d, IDC_BROWSE), "bell.wav");
      },
      d);
  ui.Click(IDOK);
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.m_wavPath, bell.c_str());
}

// The box starts ticked because gong.wav exists. Clearing it after a choice must drop both the new
// path and the one the dialog opened with.
TEST_F(SettingsDialog, ChosenFileThenClearedHandsBackNoPath) {
  CSettingsDlg d;
  Give(d, 5, gong);
  ui.Click(IDC_BROWSE).ChooseFile(bell).Click(IDC_USE_WAV).Click(IDOK);
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.m_wavPath, "");
}

TEST_F(SettingsDialog, FileBrowserStartsInTheWavDirectoryElseTheStartDirectory) {
  struct Row {
    const char* label;
    std::string path;
    std::string initialDir;
    const char* caption;
  };
  const Row rows[] = {
      {"a WAV directory is known", bell, dir.File("snd"), "bell.wav"},
      {"none is known", "", dir.Path(), "参照(&R)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ui.fileDialogs.clear();
    CSettingsDlg d;
    Give(d, 5, row.path);
    // Without a path the browse button is disabled until the box is ticked. The row with a file
    // opens ticked, and a click there would clear it.
    if (row.path.empty()) ui.Click(IDC_USE_WAV);
    HWND self = nullptr;
    Look([&self](CSettingsDlg& d) { self = d.GetSafeHwnd(); }, d);
    ui.Click(IDC_BROWSE).CancelFile();
    Look([&row](CSettingsDlg& d) { EXPECT_EQ(Text(d, IDC_BROWSE), row.caption) << "cancelling changes nothing"; }, d);
    ui.Click(IDOK);
    EXPECT_EQ(d.DoModal(), IDOK);
    // For the row without a path, OK with the box ticked but no file chosen is accepted and hands
    // back an empty path.
    EXPECT_EQ(d.m_wavPath, row.path.c_str());
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    const pom::FileDialogRequest& r = ui.fileDialogs[0];
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.defaultExt, "wav");
    EXPECT_EQ(r.fileName, "");
    // Equality, not a bit test: an additional flag would fail here too.
    EXPECT_EQ(r.flags, OFN_FILEMUSTEXIST);
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].first, "wav file ( *.wav )");
    EXPECT_EQ(r.filters[0].second, "*.wav");
    EXPECT_EQ(r.title, kBrowseTitle);
    EXPECT_EQ(r.initialDir, row.initialDir.c_str());
    EXPECT_EQ(r.owner, self);
  }
}

// Alt with a letter from every control, with the browse button disabled and enabled: 参照(&R)
// is pressed only while enabled and so captioned (a chosen file's name marks no letter),
// WAV を指定する(&W) always toggles, any other letter does nothing.
TEST_F(SettingsDialog, AltWithALetterPressesTheMarkedControlOnlyWhileItIsEnabled) {
  // The values index browseNames, so both lists must keep the same order.
  enum Browse { kDisabled, kEnabled, kEnabledShowingAFile };
  const char* const browseNames[] = {"disabled", "enabled", "enabled showing bell.wav"};
  struct Row {
    Browse browse;
    int focus;
    char key;
  };
  std::vector<Row> rows;
  for (Browse browse : {kDisabled, kEnabled, kEnabledShowingAFile}) {
    for (int focus : {IDC_WAIT_MINUTES, IDC_USE_WAV, IDC_BROWSE, IDOK}) {
      if (focus == IDC_BROWSE && browse == kDisabled) continue;  // a disabled button takes no focus
      // Both cases of r, the w of the check box, and two keys that mark nothing. With three focus
      // positions while disabled and four in each enabled state, this gives 15 + 20 + 20 = 55
      // rows.
      for (char key : {'r', 'R', 'w', 'x', '1'}) rows.push_back(Row{browse, focus, key});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("browse ") + browseNames[row.browse] + ", focus on " + std::to_string(row.focus) +
                 ", Alt+" + row.key);
    ui.fileDialogs.clear();
    CSettingsDlg d;
    Give(d, 5, row.browse == kEnabledShowingAFile ? bell : "");
    // Ticking without a file enables the button while it keeps its marked caption. The state
    // showing a file needs no click, since an existing path opens ticked.
    if (row.browse == kEnabled) ui.Click(IDC_USE_WAV);
    const int focus = row.focus;
    // Runs as a step because the controls exist only inside DoModal, and after the click above
    // because ticking moves the focus to the browse button.
    ui.Then([&d, focus] { d.GetDlgItem(focus)->SetFocus(); });
    ui.AltKey(row.key);
    const bool wasTicked = row.browse != kDisabled;
    const bool browses = (row.key == 'r' || row.key == 'R') && row.browse == kEnabled;
    const bool toggles = row.key == 'w';
    // An answer is queued just for the rows where the file browser should open; the count after
    // DoModal confirms that it opened there and nowhere else.
    if (browses) ui.CancelFile();
    Look(
        [=](CSettingsDlg& d) {
          // Alt+w from the disabled state ticks the box, so the focus ends on the browse button.
          // From either enabled state it clears the box, and the focus stays on the box.
          const bool ticked = toggles ? !wasTicked : wasTicked;
          EXPECT_EQ(Ticked(d), ticked);
          EXPECT_EQ(Enabled(d, IDC_BROWSE), ticked);
          EXPECT_EQ(Text(d, IDC_WAIT_MINUTES), "5");
          // The pressed control takes the focus; a ticked box hands it on to the browse button.
          const int focused = browses ? IDC_BROWSE : toggles ? (ticked ? IDC_BROWSE : IDC_USE_WAV) : focus;
          EXPECT_EQ(d.GetSafeHwnd()->focus, d.GetDlgItem(focused)->GetSafeHwnd());
        },
        d);
    ui.Key(VK_ESCAPE);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(ui.fileDialogs.size(), browses ? 1u : 0u);
  }
}

TEST_F(SettingsDialog, ChoosingAnotherFileReplacesPathAndCaption) {
  CSettingsDlg d;
  Give(d, 5, bell);
  ui.Click(IDC_BROWSE).ChooseFile(gong);
  Look(
      [](CSettingsDlg& d) {
        EXPECT_EQ(Text(d, IDC_BROWSE), "gong.wav");
        // The directory follows the newly chosen file and is held with its closing slash.
        EXPECT_EQ(d.m_wavDir, d.m_startDir + "/snd/");
      },
      d);
  ui.Click(IDOK);
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.m_wavPath, gong.c_str());
}

// The whole settings exchange, through the creature window.
class SettingsExchange : public SettingsDialog {
 protected:
  // The start directory is set before saving because po.x is read back from there. The saved text
  // is the baseline for telling whether a later run wrote anything different.
  void SetUp() override {
    creature.m_startDir = dir.Path().c_str();
    creature.m_waitMinutes = 15;
    creature.m_wavPath = bell.c_str();
    creature.SaveSettings();
    saved = dir.Read("po.x");
  }
  // Opens the settings dialog as the menu and the next tick do, runs the steps, and ends.
  void RunSettings(std::function<void()> steps) {
    // The steps callback is called at once, while the script is being built, so its ui calls land
    // between opening the settings and the closing step. po.x is read before the exit command is
    // posted, so the text captured is what the settings exchange left, not something written on
    // exit.
    ui.Then([this] { creature.PostMessage(WM_COMMAND, IDM_SETTINGS, 0); }).Tick();
    steps();
    ui.Then([this] {
      after = dir.Read("po.x");
      creature.PostMessage(WM_COMMAND, IDM_EXIT, 0);
    });
    app.m_pMainWnd = &creature;
    creature.DoModal();
  }
  CCreatureDlg creature;
  std::string saved, after;
};

TEST_F(SettingsExchange, EscapeOrCloseBoxAfterChangesTakesNothingBack) {
  // Both passes share one creature window, so the second also relies on the first having changed
  // nothing.
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    RunSettings([&] {
      // Changes the wait and clears the ticked box, so that a leak of either value would show.
      ui.Type(IDC_WAIT_MINUTES, "30").Click(IDC_USE_WAV);
      if (escape) {
        ui.Key(VK_ESCAPE);
      } else {
        ui.CloseBox();
      }
    });
    EXPECT_EQ(creature.m_waitMinutes, 15);
    EXPECT_EQ(creature.m_wavPath, bell.c_str());
    EXPECT_EQ(creature.m_alarmTime, 0);
    EXPECT_EQ(after, saved);
  }
}

TEST_F(SettingsExchange, ConfirmedSettingsAreSavedAsTyped) {
  RunSettings([&] { ui.Type(IDC_WAIT_MINUTES, "5").Click(IDC_BROWSE).ChooseFile(gong).Click(IDOK); });
  EXPECT_EQ(creature.m_waitMinutes, 5);
  EXPECT_EQ(creature.m_wavPath, gong.c_str());
  EXPECT_EQ(after, "[ WaitTime ] =\r\n5\r\n\r\n[ WavFile ] =\r\n" + gong + "\r\n");
  // The fixed text takes 37 bytes: 16 for the first heading line, 4 for the two line ends after
  // the number, 15 for the second heading line and 2 at the end. The digit 5 adds 1, and the path
  // its own length.
  EXPECT_EQ(after.size(), 37 + 1 + gong.size());
  // The clock counts milliseconds and the alarm seconds, so 5 minutes adds 5 * 60 = 300. After a
  // cancelled dialog the alarm stays 0.
  EXPECT_EQ(creature.m_alarmTime, ui.now / 1000 + 300);
}

}  // namespace
