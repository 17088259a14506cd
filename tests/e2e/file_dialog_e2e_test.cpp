// The file dialog under real window managers, started with an English locale: its own texts are
// Japanese like the rest of the program, and when it closes the keyboard is back in the settings
// dialog that opened it, not with the creature.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    long kb = 0;
    if (fields >> key >> kb && key == "VmRSS:") return kb;
  }
  return -1;
}

// Opens the file browser from the settings dialog: Alt+W enables the browse button, Alt+R
// presses it, again until the browser opens.
bool OpenFileBrowser(XSession& session) {
  if (!session.ChooseFromMenuOf(kCreature, "s", kSettings)) return false;
  const xcb_window_t settings = session.FindRole(kSettings)->id;
  if (!session.WaitUntil([&] { return session.InputFocus() == settings; }, 5s)) return false;
  session.XDoTool("key alt+w");
  return RetryUntil("Alt+R opens the file browser", 5, [&] {
    session.XDoTool("key alt+r");
    return session.WaitUntil([&] { return session.FindName(kBrowseTitle).has_value(); }, 10s);
  });
}

// The pointer's raw motion comes on a connection of its own, which the ticks read also while the
// toolkit's own loop runs: unread, every move stays queued in the X server.
TEST(FileDialogOnBareX, RawPointerMotionDoesNotPileUpInTheServerWhileItIsOpen) {
  XSession session(XSession::Options{});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(OpenFileBrowser(session));
  // Relative moves, as a mouse makes them, in a corner away from every window.
  session.XDoTool("mousemove 1000 740");
  {
    std::ofstream script(session.Dir().File("moves.xdo"));
    for (int i = 0; i < 50000; ++i) script << "mousemove_relative -- 3 0\nmousemove_relative -- -3 0\n";
  }
  const long before = ResidentKb(session.ServerId());
  for (int round = 0; round < 2; ++round) session.XDoTool(session.Dir().File("moves.xdo"));
  // The server has taken every move once a later request of the test's own is answered.
  session.XDoTool("getmouselocation");
  ASSERT_TRUE(session.FindName(kBrowseTitle).has_value()) << "the file browser stays open";
  const long after = ResidentKb(session.ServerId());
  std::cout << "X server resident: " << before << " kB before, " << after << " kB after 200000 moves\n";
  // Each unread raw event holds about 80 bytes in the server: 200000 of them some 16 MB.
  EXPECT_LT(after - before, 4000) << "kB the server grew by";
  session.XDoTool("key Escape");
  EXPECT_TRUE(session.WaitUntil([&] { return !session.FindName(kBrowseTitle); }, 5s));
}

class FileDialogOnX : public ::testing::TestWithParam<const char*> {};

TEST_P(FileDialogOnX, SpeaksJapaneseAndHandsTheKeyboardBackToTheSettingsDialog) {
  XSession session(XSession::Options{.windowManager = true, .windowManagerName = GetParam()});
  session.XDoTool("mousemove 5 5");
  session.StartProgram({"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LANGUAGE=en"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  const xcb_window_t settings = session.FindRole(kSettings)->id;
  ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == settings; }, 5s))
      << "focus " << session.InputFocus() << " settings " << settings;
  // Alt+W enables the browse button, Alt+R presses it: again until the browser opens, as a key
  // before the button is enabled does nothing.
  session.XDoTool("key alt+w");
  const bool opened = RetryUntil("Alt+R opens the file browser", 5, [&] {
    session.XDoTool("key alt+r");
    return session.WaitUntil([&] { return session.FindName(kBrowseTitle).has_value(); }, 10s);
  });
  if (!opened) session.Screenshot(std::string("file-dialog-not-opened-") + GetParam());
  ASSERT_TRUE(opened);
  const xcb_window_t browser = session.FindName(kBrowseTitle)->id;
  ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == browser; }, 5s));
  session.Screenshot(std::string("file-dialog-english-locale-") + GetParam());
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindName(kBrowseTitle); }, 5s));
  EXPECT_TRUE(session.WaitUntil([&] { return session.InputFocus() == settings; }, 3s))
      << "the keyboard went to window " << session.InputFocus() << ", the settings dialog is " << settings;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FileDialogOnX, ::testing::Values("xfwm4", "icewm", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
