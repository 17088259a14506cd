// The notification-area icon on real desktops' panels, each session with its own D-Bus session
// bus: xfce4-panel's notification area (a StatusNotifierItem host, under xfwm4) and lxpanel's
// (XEmbed, under openbox, with no host on the bus). Its menu opens from the icon, its commands
// work while the creature is shown and while it is hidden, and its Exit ends the program. A host
// that keeps asking for the menu does not make the program busy.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

struct Desktop {
  const char* name;
  const char* windowManager;
  const char* trayHost;
  bool sessionBus;
};

void PrintTo(const Desktop& row, std::ostream* os) { *os << row.name; }

XSession::Options OptionsFor(const Desktop& desktop) {
  return {.windowManager = true,
          .tray = true,
          .windowManagerName = desktop.windowManager,
          .trayHost = desktop.trayHost,
          .sessionBus = desktop.sessionBus};
}

// The icon's middle: an XEmbed tray holds the program's own icon window; a D-Bus host draws the
// icon itself, the only green in its panel.
std::optional<POINT> IconCentre(XSession& s) {
  if (const auto icon = s.TrayIcon()) {
    return POINT{(icon->rect.left + icon->rect.right) / 2, (icon->rect.top + icon->rect.bottom) / 2};
  }
  const auto panel = s.PanelRect();
  if (!panel) return std::nullopt;
  const auto box = s.GreenIconIn(*panel);
  if (!box) return std::nullopt;
  return POINT{(box->left + box->right) / 2, (box->top + box->bottom) / 2};
}

// Clicks the middle of the icon: of the program's own icon window where the panel holds it
// (wherever the panel has just laid it out), else where the panel draws it; whether it was found.
bool ClickIcon(XSession& s, int button) {
  if (const auto icon = s.TrayIcon()) {
    s.ClickTrayIcon(*icon, button);
    return true;
  }
  const auto at = IconCentre(s);
  if (at) s.ClickTrayIconAt(*at, button);
  return at.has_value();
}

// The program's own popup on an XEmbed tray, the panel's rendering of it on a D-Bus host (or a
// menu of the panel's own, when a click landed beside the icon).
bool MenuOpen(XSession& s) { return !s.Popups().empty() || !s.OtherPopups().empty(); }

// Opens the menu by a click of the button on the icon, and waits until the menu holds the keyboard.
bool OpenTrayMenuBy(XSession& s, int button) {
  const std::string which = button == 1 ? "a left click" : "a right click";
  return Retry(which + " opens the menu of the icon in the panel", 3, [&](int) {
    s.WatchKeyboardGrab();
    if (!ClickIcon(s, button)) return Attempt::kGiveUp;
    if (!s.WaitUntil([&] { return MenuOpen(s); }, 10s)) return Attempt::kMiss;
    CountStep("the menu of the icon in the panel takes the keyboard", s.WaitForKeyboardGrab(5s));
    return Attempt::kHit;
  });
}

bool OpenTrayMenu(XSession& s) { return OpenTrayMenuBy(s, 3); }

// Chooses an item of the tray menu by its mnemonic until its effect shows; a key that has none
// closes the menu, which is opened again.
bool ChooseFromTrayMenu(XSession& s, const std::string& key, const std::function<bool()>& effect) {
  return Retry("key " + key + " in the menu of the icon in the panel takes effect", 5, [&](int) {
    if (!MenuOpen(s) && !OpenTrayMenu(s)) return Attempt::kGiveUp;
    s.XDoTool("key " + key);
    if (s.WaitUntil(effect, 10s)) return Attempt::kHit;
    if (MenuOpen(s)) {
      s.Screenshot("tray-menu-without-effect-" + key);
      s.XDoTool("key Escape");
      s.WaitUntil([&] { return !MenuOpen(s); }, 2s);
    }
    return Attempt::kMiss;
  });
}

class TrayMenuOnPanels : public ::testing::TestWithParam<Desktop> {};

TEST_P(TrayMenuOnPanels, OpensFromTheIconAndItsCommandsWorkShownAndHidden) {
  const Desktop& desktop = GetParam();
  XSession session(OptionsFor(desktop));
  session.StartProgram();
  const auto creature = session.WaitForRole(kCreature, 10s);
  ASSERT_TRUE(creature.has_value());
  // What taskbars list it as.
  EXPECT_EQ(creature->name, "Pom");
  ASSERT_TRUE(session.WaitUntil([&] { return IconCentre(session).has_value(); }, 20s)) << "no icon in the panel";

  ASSERT_TRUE(OpenTrayMenu(session));
  session.Screenshot(std::string("tray-menu-") + desktop.name);
  // Shown: Settings, then a one-minute countdown hides the creature.
  ASSERT_TRUE(ChooseFromTrayMenu(session, "s", [&] { return session.FindRole(kSettings).has_value(); }));
  // Typed once the dialog has the keyboard (xfwm4 hands it to a window only after mapping it).
  const xcb_window_t settings = session.FindRole(kSettings)->id;
  ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == settings; }, 5s))
      << "the keyboard is with window " << session.InputFocus() << ", the settings dialog is " << settings;
  session.XDoTool("type 1");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings) && !session.FindRole(kCreature); }, 5s));

  // Hidden: Show brings it back at once.
  ASSERT_TRUE(ChooseFromTrayMenu(session, "a", [&] { return session.FindRole(kCreature).has_value(); }));

  ASSERT_TRUE(OpenTrayMenu(session));
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(ChooseFromTrayMenu(session, "x", [&] { return !session.ProgramRunning(); }));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  std::cout << desktop.name << ": Exit from the tray menu to the end of the process " << ms.count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayMenuOnPanels,
                         ::testing::Values(Desktop{"xfce4_panel", "xfwm4", "xfce4-panel", true},
                                           Desktop{"lxpanel", "openbox", "lxpanel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The CPU time of a process so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// The other D-Bus host asked for a menu object without end when the program exported none.
TEST(TrayOnSntray, TheIconShowsAndTheProgramStaysIdle) {
  // Debian 13 has no package of the plugin.
  if (!std::filesystem::exists("/usr/share/xfce4/panel/plugins/sntray.desktop")) {
    GTEST_SKIP() << "xfce4-sntray-plugin is not installed";
  }
  XSession session(OptionsFor(Desktop{"sntray", "xfwm4", "xfce4-sntray", true}));
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 30s).has_value());
  ASSERT_TRUE(session.WaitUntil([&] { return IconCentre(session).has_value(); }, 20s)) << "no icon in the panel";
  session.Screenshot("tray-sntray");
  const long start = CpuTicks(session.ProgramId());
  const auto begin = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);  // the span measured, not a wait for an effect
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double share =
      static_cast<double>(CpuTicks(session.ProgramId()) - start) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  std::cout << "CPU of the program beside xfce4-sntray-plugin over " << seconds << " s: " << share * 100 << " %\n";
  // A busy loop is about 20 % of a CPU, the swaying creature alone a few.
  EXPECT_LT(share, 0.10);
}

// A panel that hosts only D-Bus items, started after the program: the icon shows there and its
// menu works.
TEST(TrayOnSntray, APanelStartedAfterTheProgramShowsTheIcon) {
  if (!std::filesystem::exists("/usr/share/xfce4/panel/plugins/sntray.desktop")) {
    GTEST_SKIP() << "xfce4-sntray-plugin is not installed";
  }
  XSession::Options options = OptionsFor(Desktop{"sntray", "xfwm4", "xfce4-sntray", true});
  options.tray = false;
  XSession session(options);
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 30s).has_value());
  session.StartTray();
  ASSERT_TRUE(session.WaitUntil([&] { return IconCentre(session).has_value(); }, 20s)) << "no icon in the panel";
  session.Screenshot("tray-sntray-late");
  // This host opens the item's menu on a left click.
  ASSERT_TRUE(OpenTrayMenuBy(session, 1));
  ASSERT_TRUE(ChooseFromTrayMenu(session, "x", [&] { return !session.ProgramRunning(); }));
}

}  // namespace
