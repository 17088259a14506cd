// The program on a real X server when its surroundings fail: the X server goes away in every
// state the program can be in (it says so in one line), no Japanese font is installed, the
// notification-area host comes and goes, a save in place meets the file-size limit and says so
// in a box. What the user sees and what is kept are checked in each row.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/report.h"
#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

const std::string kDefaults = "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n\r\n";

class Faults : public ::testing::Test {
 protected:
  void Start(XSession& s, const std::vector<std::string>& environment = {}) {
    s.XDoTool("mousemove 5 5");
    s.StartProgram(environment);
    ASSERT_TRUE(s.WaitForRole(kCreature, 10s));
    ASSERT_TRUE(s.WaitUntil([&] { return s.FindRole(kCreature)->rect.left != 0; }, 5s));
  }
  // Opens the creature's menu; a key then chooses an item by its mnemonic. The click is retried:
  // the creature may sway or dodge away between the pointer's move and the press.
  static void OpenMenu(XSession& s) { ASSERT_TRUE(s.OpenMenuOf(kCreature)); }
  static void Choose(XSession& s, const char* key, const char* role) {
    ASSERT_TRUE(s.ChooseFromMenuOf(kCreature, key, role)) << role;
    s.XDoTool("mousemove 5 5");
  }
};

// The program's own box, captioned with its name, as the icon in the notification area is.
std::optional<XWindowInfo> Box(XSession& s) {
  const auto icon = s.TrayIcon();
  for (const XWindowInfo& w : s.Windows()) {
    if (w.name == pom::ProgramName() && w.role.empty() && (!icon || w.id != icon->id)) return w;
  }
  return std::nullopt;
}

struct ServerGoneRow {
  const char* state;
  std::function<void(XSession&)> reach;  // brings the program into the state
  std::string kept;                      // po.x afterwards
};

void PrintTo(const ServerGoneRow& r, std::ostream* os) { *os << r.state; }

TEST_F(Faults, WhenTheXServerGoesAwayTheProgramEndsByItselfAndKeepsPoX) {
  const ServerGoneRow rows[] = {
      {"the creature swaying", [](XSession&) {}, kDefaults},
      {"its menu open", [](XSession& s) { OpenMenu(s); }, kDefaults},
      {"the settings dialog open", [](XSession& s) { Choose(s, "s", kSettings); }, kDefaults},
      {"the file browser open over the settings dialog",
       [](XSession& s) {
         Choose(s, "s", kSettings);
         // Alt+W enables the browse button, Alt+R presses it: again until the browser opens, as
         // a key before the button is enabled does nothing.
         s.XDoTool("key alt+w");
         ASSERT_TRUE(RetryUntil("Alt+R opens the file browser", 5, [&] {
           s.XDoTool("key alt+r");
           return s.WaitUntil([&] { return s.FindName(kBrowseTitle).has_value(); }, 10s);
         }));
       },
       kDefaults},
      {"the version dialog open", [](XSession& s) { Choose(s, "v", kVersion); }, kDefaults},
      {"the warning box over the settings dialog",
       [](XSession& s) {
         Choose(s, "s", kSettings);
         s.XDoTool("type 99999");
         s.XDoTool("key Return");
         ASSERT_TRUE(s.WaitUntil([&] { return s.FindName(kWarningTitle).has_value(); }, 5s));
       },
       kDefaults},
      {"a countdown armed, the creature hidden",
       [](XSession& s) {
         Choose(s, "s", kSettings);
         s.XDoTool("type 5");
         s.XDoTool("key Return");
         ASSERT_TRUE(s.WaitUntil([&] { return !s.FindRole(kCreature); }, 5s));
       },
       "[ WaitTime ] =\r\n5\r\n\r\n[ WavFile ] =\r\n\r\n"},
  };
  for (const ServerGoneRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    XSession session(XSession::Options{.windowManager = true});
    Start(session);
    row.reach(session);
    if (HasFatalFailure()) return;
    session.StopServer();
    const auto status = session.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running without its X server";
    // An exit of its own, not a signal (a crash or an abort would be 128 and more), and a failure:
    // whichever connection notices first, the user did not choose Exit.
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(session.Dir().Read("po.x"), row.kept);
    // It says why, once, in one line: whichever connection notices first.
    const std::string log = session.Dir().Read("pom.log");
    int told = 0;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = std::min(log.find('\n', at), log.size());
      const std::string line = log.substr(at, end - at);
      if (line.find("X11") != std::string::npos || line.find("X server") != std::string::npos) ++told;
      at = end + 1;
    }
    EXPECT_EQ(told, 1) << log;
  }
}

TEST_F(Faults, WithoutAJapaneseFontTheMenuAndDialogsStillOpenAndWork) {
  XSession session(XSession::Options{.windowManager = true});
  // Every font that covers Japanese is rejected; the rest of the system's fonts stay.
  session.Dir().Write("fonts.conf",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                      "  <selectfont><rejectfont>\n"
                      "    <pattern><patelt name=\"lang\"><string>ja</string></patelt></pattern>\n"
                      "  </rejectfont></selectfont>\n</fontconfig>\n");
  Start(session, {"FONTCONFIG_FILE=" + session.Dir().File("fonts.conf")});

  ASSERT_NO_FATAL_FAILURE(OpenMenu(session));
  const XWindowInfo menu = session.Popups().front();
  EXPECT_GT(menu.rect.right - menu.rect.left, 40);
  EXPECT_GT(menu.rect.bottom - menu.rect.top, 5 * 12) << "five items and a separator";
  session.Screenshot("menu-without-japanese-font");
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));

  ASSERT_NO_FATAL_FAILURE(Choose(session, "v", kVersion));
  session.Screenshot("version-without-japanese-font");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kVersion); }, 5s));

  ASSERT_NO_FATAL_FAILURE(Choose(session, "s", kSettings));
  const XWindowInfo dialog = *session.FindRole(kSettings);
  EXPECT_GT(dialog.rect.right - dialog.rect.left, 150);
  EXPECT_GT(dialog.rect.bottom - dialog.rect.top, 50);
  session.Screenshot("settings-without-japanese-font");
  session.XDoTool("type 0");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
  EXPECT_EQ(session.Dir().Read("po.x"), kDefaults);

  ASSERT_NO_FATAL_FAILURE(OpenMenu(session));
  const auto status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // It says once what is missing.
  const std::string log = session.Dir().Read("pom.log");
  EXPECT_NE(log.find("no Japanese font is installed"), std::string::npos) << log;
}

TEST_F(Faults, ANotificationAreaThatComesAndGoesTakesTheIconAlong) {
  XSession session(XSession::Options{});
  Start(session);
  EXPECT_FALSE(session.TrayIcon().has_value());
  session.StartTray();
  std::optional<XWindowInfo> icon;
  ASSERT_TRUE(session.WaitUntil([&] { return (icon = session.TrayIcon()).has_value(); }, 10s))
      << "no icon in a notification area that started later";
  session.StopTray();
  EXPECT_TRUE(session.WaitUntil([&] { return !session.TrayIcon().has_value(); }, 5s));
  ASSERT_TRUE(session.ProgramRunning());
  ASSERT_NO_FATAL_FAILURE(OpenMenu(session));
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));
  session.StartTray();
  ASSERT_TRUE(session.WaitUntil([&] { return (icon = session.TrayIcon()).has_value(); }, 10s))
      << "no icon in a notification area that came back";
  // Embedded, the icon takes clicks once the host has shown it: clicked until the menu opens.
  ASSERT_TRUE(session.OpenMenuOfIcon());
  const auto status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

TEST_F(Faults, OverTheFileSizeLimitASaveInPlaceKeepsTheOldFileTellsSoAndTheProgramGoesOn) {
  XSession session(XSession::Options{.windowManager = true});
  const std::string old = "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n";
  session.Dir().Write("po.x", old);
  const std::string po = session.Dir().File("po.x");
  ASSERT_EQ(::chmod(po.c_str(), 0444), 0);
  // A second link: the file is rewritten where it is.
  ASSERT_EQ(::link(po.c_str(), session.Dir().File("po-link").c_str()), 0);
  Start(session);
  // No file may grow past the old one's length, so the longer new text cannot be written.
  const struct rlimit limit { old.size(), RLIM_INFINITY };
  ASSERT_EQ(::prlimit(session.ProgramId(), RLIMIT_FSIZE, &limit, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(Choose(session, "s", kSettings));
  session.XDoTool("type 12345");
  session.XDoTool("key Return");
  // The countdown hides the creature once the save is over, and a box says it failed.
  ASSERT_TRUE(session.WaitUntil([&] { return Box(session).has_value(); }, 5s)) << "no box after the dialog";
  EXPECT_FALSE(session.FindRole(kCreature)) << "the countdown did not start";
  EXPECT_FALSE(session.FindRole(kSettings)) << "the box came before the dialog closed";
  session.Screenshot("save-failed-box");
  EXPECT_TRUE(session.ProgramRunning()) << "ended by the limit's signal";
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const auto box = Box(session);
        return box && session.InputFocus() == box->id;
      },
      5s));
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !Box(session); }, 5s));
  EXPECT_TRUE(session.ProgramRunning());
  EXPECT_FALSE(session.FindRole(kCreature)) << "the countdown ended with the box";
  EXPECT_EQ(session.Dir().Read("po.x"), old);
  EXPECT_EQ(session.Dir().Read("po-link"), old);
  struct stat st;
  ASSERT_EQ(::stat(po.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  session.KillProgram(SIGTERM);
}

}  // namespace
