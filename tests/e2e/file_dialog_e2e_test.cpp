// The file dialog under real window managers, started with an English locale: its own texts are
// Japanese like the rest of the program, and when it closes the keyboard is back in the settings
// dialog that opened it, not with the creature.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;


class FileDialogOnX : public ::testing::TestWithParam<const char*> {};

TEST_P(FileDialogOnX, SpeaksJapaneseAndHandsTheKeyboardBackToTheSettingsDialog) {
  XSession::Options options;
  options.windowManager = true;
  options.windowManagerName = GetParam();
  XSession session(options);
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
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    session.XDoTool("key alt+r");
    opened = session.WaitUntil([&] { return session.FindName(kBrowseTitle).has_value(); }, 2s);
  }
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
