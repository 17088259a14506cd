// The settings dialog and the countdown on a real X server under a window manager: typed into
// and confirmed, it writes po.x; a one-minute countdown hides the creature, which comes back and
// plays its WAV file, falls silent at its end; meanwhile the notification-area icon opens the menu.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/wave_file.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

class SettingsOnX : public ::testing::Test {
 protected:
  SettingsOnX() : session(XSession::Options{.windowManager = true}) {}

  void Start(const std::vector<std::string>& environment = {}) {
    session.XDoTool("mousemove 5 5");
    session.StartProgram(environment);
    ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
    // The first tick moves it off the origin.
    ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
  }
  void OpenSettings() {
    ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
    session.XDoTool("mousemove 5 5");
  }
  // Alt+W ticks the WAV box, which enables the browse button and hands it the focus once the
  // box's click is over; Space then presses the button, which opens the file browser.
  void TickWavAndBrowse() {
    const XWindowInfo dialog = *session.FindRole(kSettings);
    // The button's place: 35, 68, 50 x 14 dialog units at 7 x 13 pixels a character.
    const RECT browse{35 * 7 / 4, 68 * 13 / 8, 85 * 7 / 4, 82 * 13 / 8};
    const std::string disabled = session.Pixels(dialog.id, browse);
    session.XDoTool("key alt+w");
    ASSERT_TRUE(session.WaitUntil([&] { return session.Pixels(dialog.id, browse) != disabled; }, 5s))
        << "the browse button did not change on Alt+W";
    session.XDoTool("key space");
  }
  bool Listed(xcb_window_t id) {
    const auto clients = session.ClientList();
    return std::find(clients.begin(), clients.end(), id) != clients.end();
  }

  XSession session;
};

TEST_F(SettingsOnX, DialogsTakeTheSizesOfTheirTemplatesInTheDialogFont) {
  Start();
  // The Japanese Gothic font gives 7 x 13 pixels a character: 167 x 143 and 177 x 107 units.
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "v", kVersion));
  auto version = session.FindRole(kVersion);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->rect.right - version->rect.left, 292);
  EXPECT_EQ(version->rect.bottom - version->rect.top, 232);
  session.XDoTool("mousemove 5 5");
  session.Screenshot("version-dialog");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kVersion); }, 5s));
  OpenSettings();
  const XWindowInfo settings = *session.FindRole(kSettings);
  EXPECT_EQ(settings.rect.right - settings.rect.left, 310);
  EXPECT_EQ(settings.rect.bottom - settings.rect.top, 174);
  session.XDoTool("key Escape");
  EXPECT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
}

TEST_F(SettingsOnX, TypedAndConfirmedItWritesPoX) {
  Start();
  OpenSettings();
  session.Screenshot("settings-dialog");
  // The edit box has the focus with its text selected: typing replaces it; Enter is OK.
  session.XDoTool("type 0");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
  const std::string file = session.Dir().File("po.x");
  EXPECT_EQ(session.Dir().Read("po.x"), "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_TRUE(session.FindRole(kCreature).has_value());
}

TEST_F(SettingsOnX, AOneMinuteCountdownHidesTheCreatureThenPlaysItsWavToItsEnd) {
  // A format that SDL 3 writes to the disk as fed, as SDL 2 writes every format.
  const WaveFormat format{2, 48000, 16};
  session.Dir().Write("bell.wav", WaveFile(format, Samples(format, 0.3)));
  const std::string audio = session.Dir().File("audio.raw");
  Start({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio});
  const xcb_window_t creature = session.FindRole(kCreature)->id;
  EXPECT_TRUE(Listed(creature));

  OpenSettings();
  session.XDoTool("type 1");
  ASSERT_NO_FATAL_FAILURE(TickWavAndBrowse());
  std::optional<XWindowInfo> browser;
  ASSERT_TRUE(session.WaitUntil([&] { return (browser = session.FindName(kBrowseTitle)).has_value(); }, 5s));
  ASSERT_TRUE(session.WaitForKeyboardIn(browser->id, 5s));
  session.Screenshot("file-dialog");
  session.XDoTool("type bell.wav");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindName(kBrowseTitle); }, 5s));
  ASSERT_TRUE(session.WaitForKeyboardIn(session.FindRole(kSettings)->id, 5s));
  session.Screenshot("settings-with-wav");
  // From the browse button, Tab reaches OK.
  session.XDoTool("key Tab");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
  const auto armed = std::chrono::steady_clock::now();
  // The dialog is gone before the confirmed values are saved, so the file is waited for.
  const std::string saved = "[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n" + session.Dir().File("bell.wav") + "\r\n";
  session.WaitUntil([&] { return session.Dir().Read("po.x") == saved; }, 5s);
  EXPECT_EQ(session.Dir().Read("po.x"), saved);

  // Hidden, and gone from the taskbar.
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kCreature); }, 5s));
  EXPECT_TRUE(session.WaitUntil([&] { return !Listed(creature); }, 5s));

  // While it is hidden, the icon is the way to the menu.
  std::optional<XWindowInfo> icon;
  ASSERT_TRUE(session.WaitUntil([&] { return (icon = session.TrayIcon()).has_value(); }, 5s));
  ASSERT_TRUE(session.OpenMenuOfIcon());
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));
  EXPECT_FALSE(session.FindRole(kCreature).has_value());

  // The user types in another program meanwhile; the creature's return must not take the keyboard.
  const xcb_window_t other = session.OpenOtherWindow(RECT{100, 100, 400, 300});
  session.XDoTool("windowactivate --sync " + std::to_string(other));
  ASSERT_EQ(session.InputFocus(), other);

  // About a minute after confirming, it comes back and the sound plays.
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature).has_value(); }, 75s));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - armed).count();
  EXPECT_GT(waited, 58.0);
  EXPECT_LT(waited, 62.0);
  EXPECT_TRUE(Listed(creature));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session.InputFocus(), other);
  EXPECT_EQ(session.ActiveWindow(), other);
  session.Screenshot("alarm-fired");
  const std::string samples = Samples(format, 0.3);
  ASSERT_TRUE(
      session.WaitUntil([&] { return session.Dir().Read("audio.raw").find(samples) != std::string::npos; }, 10s));

  // After the end the output falls silent though the device stays open: the file stops growing.
  auto size = [&] { return std::filesystem::file_size(audio); };
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        const auto before = size();
        std::this_thread::sleep_for(300ms);
        return size() == before;
      },
      10s))
      << "the output streams on after the end";
  // Stop sound closes the device; nothing is left to stop.
  const auto ended = size();
  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  session.XDoTool("key w");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(size(), ended);
  EXPECT_TRUE(session.ProgramRunning());
}

struct AltKeyRow {
  const char* name;
  bool tickFirst;   // Alt+W first enables the browse button, then the focus goes back to the field
  const char* key;  // pressed with the field's text selected
  bool opensBrowser;
};

void PrintTo(const AltKeyRow& r, std::ostream* os) { *os << r.name; }

// Alt with a letter is the dialog manager's: it presses the control marked with it if that is
// enabled, else nothing, and never reaches the edit box, which would type over its selection.
TEST(AltKeysOnX, AltWithALetterNeverTypesIntoTheWaitField) {
  const AltKeyRow rows[] = {
      {"Alt+R with the browse button disabled", false, "alt+r", false},
      {"Alt+R with the browse button enabled", true, "alt+r", true},
      {"Alt+X, which marks no control", false, "alt+x", false},
  };
  for (const AltKeyRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    XSession session(XSession::Options{.windowManager = true});
    session.XDoTool("mousemove 5 5");
    session.StartProgram();
    ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
    // Mapped at the corner, it is then placed: a click before that lands where it no longer is.
    ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
    ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
    session.XDoTool("mousemove 5 5");
    const XWindowInfo dialog = *session.FindRole(kSettings);
    // Keys typed before the manager has given the dialog the keyboard go to another window.
    ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == dialog.id; }, 5s))
        << "the keyboard is with window " << session.InputFocus() << ", the dialog is " << dialog.id;
    if (row.tickFirst) {
      const RECT browse{35 * 7 / 4, 68 * 13 / 8, 85 * 7 / 4, 82 * 13 / 8};
      const std::string disabled = session.Pixels(dialog.id, browse);
      session.XDoTool("key alt+w");
      ASSERT_TRUE(session.WaitUntil([&] { return session.Pixels(dialog.id, browse) != disabled; }, 5s));
      // The browse button has the focus; the field is two controls back.
      session.XDoTool("key shift+Tab shift+Tab");
    }
    session.XDoTool("type 12");
    session.XDoTool("key ctrl+a");
    session.XDoTool(std::string("key ") + row.key);
    if (row.opensBrowser) {
      ASSERT_TRUE(session.WaitUntil([&] { return session.FindName(kBrowseTitle).has_value(); }, 5s));
      session.XDoTool("key Escape");
      ASSERT_TRUE(session.WaitUntil([&] { return !session.FindName(kBrowseTitle); }, 5s));
      ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == dialog.id; }, 5s));
      // Back on the browse button; OK is the next control.
      session.XDoTool("key Tab");
    }
    session.XDoTool("key Return");
    ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
    EXPECT_EQ(session.Dir().Read("po.x"), "[ WaitTime ] =\r\n12\r\n\r\n[ WavFile ] =\r\n\r\n");
    EXPECT_EQ(session.FindName(kBrowseTitle).has_value(), false);
  }
}

}  // namespace
