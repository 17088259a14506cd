// The notification-area icon on a real X server with a tray host (wmsystemtray): it shows, and
// its right click opens the creature's menu at the pointer, whose Exit ends the program also while
// a dialog is open; a D-Bus watcher that never answers holds nothing up; a notification area of
// either kind that appears after the program gets the icon.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

TEST(TrayOnX, ExitFromItsMenuWhileADialogIsOpenEndsTheProgramAtOnce) {
  XSession session(XSession::Options{.tray = true});
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return session.TrayIcon().has_value(); }, 10s));
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "v", kVersion));
  ASSERT_TRUE(session.OpenMenuOfIcon());
  // The version dialog is still open: Exit ends the program all the same.
  ASSERT_TRUE(session.FindRole(kVersion).has_value());
  const std::optional<int> status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 0);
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

// A private connection of the test's own to the session bus, registered there, closed with it;
// null where the bus would not take it.
class BusConnection {
 public:
  explicit BusConnection(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_connection && !dbus_bus_register(m_connection, &error)) Close();
    dbus_error_free(&error);
  }
  ~BusConnection() { Close(); }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  DBusConnection* get() const { return m_connection; }
  // Takes the StatusNotifierItem watcher's name; whether it did.
  bool OwnWatcherName() {
    if (!m_connection) return false;
    DBusError error;
    dbus_error_init(&error);
    const bool owned = dbus_bus_request_name(m_connection, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                             &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&error);
    return owned;
  }

 private:
  void Close() {
    if (!m_connection) return;
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
    m_connection = nullptr;
  }
  DBusConnection* m_connection = nullptr;
};

// A program on the session bus that owns the StatusNotifierItem watcher's name and never answers:
// its connection is never read, so every question to it waits for the bus's own time limit.
class SilentWatcher {
 public:
  explicit SilentWatcher(const std::string& address) : m_bus(address), m_owned(m_bus.OwnWatcherName()) {}
  bool Owned() const { return m_owned; }

 private:
  BusConnection m_bus;
  bool m_owned;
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

// A StatusNotifierItem watcher on its own thread: it answers what the toolkit and the program ask
// of it, says whether a host is registered and keeps the items that register.
class FakeWatcher {
 public:
  FakeWatcher(const std::string& address, bool hostRegistered)
      : m_threads(dbus_threads_init_default()),
        m_bus(address),
        m_connection(m_bus.get()),
        m_owned(m_bus.OwnWatcherName()),
        m_host(hostRegistered) {
    if (m_owned) m_thread = std::thread([this] { Serve(); });
  }
  ~FakeWatcher() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool Owned() const { return m_owned; }
  // A host registers now, and the watcher says so.
  void RegisterHost() {
    m_host = true;
    DBusMessage* signal = dbus_message_new_signal("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                                  "StatusNotifierHostRegistered");
    dbus_connection_send(m_connection, signal, nullptr);
    dbus_connection_flush(m_connection);
    dbus_message_unref(signal);
  }
  // How often it was asked whether a host is registered.
  int HostQuestions() const { return m_questions; }
  // The bus names the items registered with, as the items gave them.
  std::vector<std::string> Items() {
    std::lock_guard lock(m_mutex);
    return m_items;
  }

 private:
  void Serve() {
    while (!m_stop && dbus_connection_read_write(m_connection, 50)) {
      while (DBusMessage* message = dbus_connection_pop_message(m_connection)) {
        Answer(message);
        dbus_message_unref(message);
      }
    }
  }
  void Answer(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    DBusMessage* reply = nullptr;
    const char* arg = nullptr;
    const char* name = nullptr;
    if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Introspectable", "Introspect")) {
      const char* xml =
          "<node><interface name=\"org.kde.StatusNotifierWatcher\">"
          "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
          "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
          "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
          "<signal name=\"StatusNotifierHostRegistered\"/>"
          "</interface></node>";
      reply = dbus_message_new_method_return(message);
      dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    } else if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") &&
               dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &arg, DBUS_TYPE_STRING, &name,
                                     DBUS_TYPE_INVALID)) {
      reply = dbus_message_new_method_return(message);
      DBusMessageIter out;
      DBusMessageIter variant;
      dbus_message_iter_init_append(reply, &out);
      if (std::string_view(name) == "IsStatusNotifierHostRegistered") {
        ++m_questions;
        const dbus_bool_t host = m_host ? TRUE : FALSE;
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &host);
      } else {
        const dbus_int32_t version = 0;
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &version);
      }
      dbus_message_iter_close_container(&out, &variant);
    } else if (dbus_message_is_method_call(message, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem") &&
               dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID)) {
      {
        std::lock_guard lock(m_mutex);
        m_items.emplace_back(arg);
      }
      reply = dbus_message_new_method_return(message);
    } else {
      reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not offered by this watcher");
    }
    dbus_connection_send(m_connection, reply, nullptr);
    dbus_message_unref(reply);
  }

  bool m_threads;  // the bus library made ready for two threads, before the connection
  BusConnection m_bus;
  DBusConnection* m_connection;
  bool m_owned;
  std::atomic<bool> m_host;
  std::atomic<int> m_questions{0};
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_items;
  std::thread m_thread;
};

// What a D-Bus host asks of an item: its menu's object, then the menu's items as (id, label).
class HostSide {
 public:
  explicit HostSide(const std::string& address) : m_bus(address), m_connection(m_bus.get()) {}

  std::string MenuPath(const std::string& item) {
    const char* interface = "org.kde.StatusNotifierItem";
    const char* property = "Menu";
    DBusMessage* get =
        dbus_message_new_method_call(item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    std::string path;
    if (DBusMessage* reply = Call(get)) {
      DBusMessageIter it;
      DBusMessageIter variant;
      if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_OBJECT_PATH) {
          const char* value = nullptr;
          dbus_message_iter_get_basic(&variant, &value);
          path = value;
        }
      }
      dbus_message_unref(reply);
    }
    return path;
  }

  std::vector<std::pair<int, std::string>> MenuItems(const std::string& item, const std::string& path) {
    DBusMessage* get = dbus_message_new_method_call(item.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout");
    const dbus_int32_t parent = 0;
    const dbus_int32_t depth = -1;
    DBusMessageIter args;
    DBusMessageIter names;
    dbus_message_iter_init_append(get, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &depth);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &names);
    dbus_message_iter_close_container(&args, &names);
    std::vector<std::pair<int, std::string>> items;
    if (DBusMessage* reply = Call(get)) {
      DBusMessageIter it;
      // (revision, layout)
      if (dbus_message_iter_init(reply, &it) && dbus_message_iter_next(&it) &&
          dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
        Collect(&it, &items);
      }
      dbus_message_unref(reply);
    }
    return items;
  }

  // What a host sends when the user clicks an item.
  bool Click(const std::string& item, const std::string& path, int id) {
    DBusMessage* event = dbus_message_new_method_call(item.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event");
    const dbus_int32_t target = id;
    const char* kind = "clicked";
    const dbus_int32_t data = 0;
    const dbus_uint32_t time = 0;
    DBusMessageIter args;
    DBusMessageIter variant;
    dbus_message_iter_init_append(event, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &target);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &kind);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &data);
    dbus_message_iter_close_container(&args, &variant);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &time);
    DBusMessage* reply = Call(event);
    if (reply) dbus_message_unref(reply);
    return reply != nullptr;
  }

 private:
  DBusMessage* Call(DBusMessage* call) {
    if (!m_connection) {
      dbus_message_unref(call);
      return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_connection, call, 5000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    return reply;
  }

  // One layout item, (id, properties, children), with its children.
  static void Collect(DBusMessageIter* layout, std::vector<std::pair<int, std::string>>* items) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(layout, &fields);
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&fields, &id);
    std::string label;
    dbus_message_iter_next(&fields);
    DBusMessageIter properties;
    dbus_message_iter_recurse(&fields, &properties);
    for (; dbus_message_iter_get_arg_type(&properties) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&properties)) {
      DBusMessageIter entry;
      DBusMessageIter value;
      const char* key = nullptr;
      dbus_message_iter_recurse(&properties, &entry);
      dbus_message_iter_get_basic(&entry, &key);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &value);
      if (std::string_view(key) == "label" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&value, &text);
        label = text;
      }
    }
    items->emplace_back(id, label);
    dbus_message_iter_next(&fields);
    DBusMessageIter children;
    dbus_message_iter_recurse(&fields, &children);
    for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT; dbus_message_iter_next(&children)) {
      DBusMessageIter child;
      dbus_message_iter_recurse(&children, &child);
      if (dbus_message_iter_get_arg_type(&child) == DBUS_TYPE_STRUCT) Collect(&child, items);
    }
  }

  BusConnection m_bus;
  DBusConnection* m_connection;
};

// The session has a bus but no notification area when the program starts; one appears after the
// program has looked for one: an XEmbed tray, a D-Bus watcher with its host, or the host of a
// watcher that was there from the start.
enum class LateArea { kXEmbedTray, kDBusWatcher, kDBusHost };

const char* NameOf(LateArea area) {
  switch (area) {
    case LateArea::kXEmbedTray:
      return "XEmbedTray";
    case LateArea::kDBusWatcher:
      return "DBusWatcher";
    case LateArea::kDBusHost:
      return "DBusHost";
  }
  return "?";
}

void PrintTo(LateArea area, std::ostream* os) { *os << NameOf(area); }

class LateAreaOnX : public ::testing::TestWithParam<LateArea> {};

TEST_P(LateAreaOnX, TakesTheIconAndItsMenuEndsTheProgram) {
  XSession session(XSession::Options{.sessionBus = true});
  std::optional<FakeWatcher> watcher;
  if (GetParam() == LateArea::kDBusHost) {
    watcher.emplace(session.BusAddress(), false);
    ASSERT_TRUE(watcher->Owned());
  }
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  if (GetParam() == LateArea::kDBusHost) {
    ASSERT_TRUE(session.WaitUntil([&] { return watcher->HostQuestions() > 0; }, 10s));
    watcher->RegisterHost();
  } else {
    // The program asks the bus from its loop once the creature is shown; with nobody on the bus
    // to ask, nothing shows when it has: the area comes after this span.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(session.ProgramRunning());
  }
  if (GetParam() == LateArea::kXEmbedTray) {
    session.StartTray();
    ASSERT_TRUE(session.WaitUntil([&] { return session.TrayIcon().has_value(); }, 10s)) << "no icon in the tray";
    ASSERT_TRUE(session.OpenMenuOfIcon());
    ASSERT_TRUE(session.ChooseExitFromTheOpenMenu().has_value());
    return;
  }
  if (!watcher) {
    watcher.emplace(session.BusAddress(), true);
    ASSERT_TRUE(watcher->Owned());
  }
  ASSERT_TRUE(session.WaitUntil([&] { return !watcher->Items().empty(); }, 10s))
      << "the icon never registered with the watcher";
  // Not an XEmbed icon beside it.
  EXPECT_FALSE(session.TrayIcon().has_value());
  const std::string item = watcher->Items().front();
  HostSide host(session.BusAddress());
  const std::string path = host.MenuPath(item);
  ASSERT_FALSE(path.empty()) << "the item " << item << " has no menu";
  // The creature's own menu, learnt once the item was made.
  int exitId = -1;
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        for (const auto& [id, label] : host.MenuItems(item, path)) {
          if (label == "終了(_X)") exitId = id;
        }
        return exitId >= 0;
      },
      10s))
      << "the item's menu has no Exit";
  ASSERT_TRUE(host.Click(item, path, exitId));
  EXPECT_EQ(session.WaitForExit(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(Areas, LateAreaOnX,
                         ::testing::Values(LateArea::kXEmbedTray, LateArea::kDBusWatcher, LateArea::kDBusHost),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
