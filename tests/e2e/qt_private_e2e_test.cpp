// The guards of the layer's reads of the toolkit's private state, in this process on a private X
// server with a session bus: with the toolkit built against each read is made, and with another
// version each that was not checked there falls back (the wait to the toolkit's own loop, the menu
// to the toolkit's window type, the tray to an XEmbed icon at once, the bus to the toolkit's own
// decision).
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/qt/qt_private.h"
#include "platform/qt/qt_wait.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

using namespace pom::qt;

struct Guard {
  const char* name;
  const char* version;  // null: the toolkit running, the one built against
  bool waitShared;
  bool menuTyped;
  bool trayTold;
  bool busTold;
};

constexpr bool kBusCacheBuiltAgainst = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

// clang-format off
const Guard kGuards[] = {
    {"TheToolkitBuiltAgainst", nullptr,  true,  true,  true,  kBusCacheBuiltAgainst},
    {"ALaterSix",              "6.99.0", false, true,  true,  false},
    {"AnEarlySix",             "6.1.0",  false, true,  true,  true},
    {"ASeven",                 "7.0.0",  false, false, false, false},
    {"AFive",                  "5.15.8", false, false, false, false},
};
// clang-format on

// A round trip on the toolkit's own connection: the server has handled every request it sent.
void ServerHasTheToolkitsRequests() {
  xcb_connection_t* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

TEST(QtPrivate, GuardsFollowTheToolkitVersion) {
  if (RanInAFreshProcess()) return;
  RealBackend real({.session = {.sessionBus = true}, .name = "qt_private", .withoutGlib = true});
  XSession& session = real.Session();
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.BusAddress()), "qt_private");
  ASSERT_TRUE(bus.isConnected());
  for (const Guard& row : kGuards) {
    SCOPED_TRACE(row.name);
    PretendToolkitVersion(row.version);

    bool ended = false;
    QObject context;
    QTimer::singleShot(20, &context, [&ended] { ended = true; });
    EXPECT_EQ(QtWait::Run(ended), row.waitShared);

    QMenu menu;
    menu.addAction("item");
    const auto id = static_cast<xcb_window_t>(menu.winId());
    EXPECT_EQ(TypeAsPopupMenu(menu.windowHandle()), row.menuTyped);
    ServerHasTheToolkitsRequests();
    // Where the guard refuses, later toolkits may type the menu themselves: only the typed rows
    // say what the server must hold.
    if (row.menuTyped) EXPECT_EQ(session.WindowType(id), "_NET_WM_WINDOW_TYPE_POPUP_MENU");

    QObject receiver;
    EXPECT_EQ(XEmbedTrayNow() != XEmbedTray::CannotTell, row.trayTold);
    EXPECT_EQ(OnXEmbedTrayChange(&receiver, SLOT(deleteLater())), row.trayTold);

    EXPECT_EQ(TellTheToolkitTheWatcherIsSilent(bus), row.busTold);
  }
  PretendToolkitVersion(nullptr);
  QDBusConnection::disconnectFromBus("qt_private");
}

}  // namespace
