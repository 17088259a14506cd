// The notification-area icon on a real X server with a tray host (trayer): it shows, and its
// right click opens the creature's menu at the pointer; a D-Bus watcher that never answers
// holds nothing up.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string_view>
#include <thread>

#include <QtGlobal>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

// After the layer's headers, whose TRUE and FALSE the bus library would define as macros.
#include <dbus/dbus.h>

namespace {

using namespace std::chrono_literals;

TEST(TrayOnX, TheIconShowsAndItsRightClickOpensTheMenuAtThePointer) {
  XSession session(XSession::Options{.tray = true});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return session.TrayIcon().has_value(); }, 10s));
  ASSERT_TRUE(session.OpenMenuOfIcon());
  const XWindowInfo menu = session.Popups().front();
  // Where the icon is once it was clicked: a busy tray may still lay it out after it first shows.
  const std::optional<XWindowInfo> icon = session.TrayIcon();
  ASSERT_TRUE(icon.has_value());
  const int x = (icon->rect.left + icon->rect.right) / 2;
  const int y = (icon->rect.top + icon->rect.bottom) / 2;
  // At the pointer, kept on the screen.
  EXPECT_LE(menu.rect.left, x);
  EXPECT_GE(menu.rect.right, x);
  EXPECT_NEAR(menu.rect.top, y, 2);
  session.Screenshot("tray-menu");
  ASSERT_TRUE(session.ChooseExitFromTheOpenMenu().has_value());
}

TEST(TrayOnX, WithoutATrayHostTheProgramRunsNormally) {
  XSession session(XSession::Options{});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(session.ProgramRunning());
  EXPECT_FALSE(session.TrayIcon().has_value());
}

// A program on the session bus that owns the StatusNotifierItem watcher's name and never answers:
// its connection is never read, so every question to it waits for the bus's own time limit.
class SilentWatcher {
 public:
  explicit SilentWatcher(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_connection && dbus_bus_register(m_connection, &error)) {
      m_owned = dbus_bus_request_name(m_connection, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                      &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    }
    dbus_error_free(&error);
  }
  ~SilentWatcher() {
    if (!m_connection) return;
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
  }
  bool Owned() const { return m_owned; }

 private:
  DBusConnection* m_connection = nullptr;
  bool m_owned = false;
};

TEST(TrayOnX, AWatcherThatNeverAnswersHoldsNothingUpAndTheIconGoesToTheXEmbedTray) {
  XSession session(XSession::Options{.tray = true, .sessionBus = true});
  SilentWatcher watcher(session.BusAddress());
  ASSERT_TRUE(watcher.Owned());
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  // It sways from its first ticks on: over five seconds, past the 2 s the question may wait and
  // the icon's making after it, it never stands still for long.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point moved = start;
  Clock::duration longestStill{};
  RECT last = session.FindRole(kCreature)->rect;
  while (Clock::now() - start < 5s) {
    const auto creature = session.FindRole(kCreature);
    ASSERT_TRUE(creature.has_value());
    const Clock::time_point now = Clock::now();
    if (creature->rect.left != last.left || creature->rect.top != last.top) {
      last = creature->rect;
      moved = now;
    }
    longestStill = std::max(longestStill, now - moved);
    std::this_thread::sleep_for(5ms);
  }
  const auto stillMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestStill).count();
  std::cout << "longest stand-still in the first 5 s: " << stillMs << " ms\n";
  // A generous bound for a busy machine: the watcher's silence held it for 25 s.
  EXPECT_LT(stillMs, 1000);
  // As with no D-Bus host: the icon is in the XEmbed tray. Qt 6.8 no longer asks the watcher
  // for its description before it decides, so it cannot be told there is no host: it makes a
  // D-Bus item that the silent watcher never shows. Only the freeze is gone there.
  if (std::string_view(qVersion()).starts_with("6.4.")) {
    EXPECT_TRUE(session.WaitUntil([&] { return session.TrayIcon().has_value(); }, 10s));
  } else {
    GTEST_SKIP() << "Qt " << qVersion() << " makes a D-Bus item for a silent watcher: no icon in the XEmbed tray";
  }
  ASSERT_TRUE(session.OpenMenuOfIcon());
  ASSERT_TRUE(session.ChooseExitFromTheOpenMenu().has_value());
}

}  // namespace
