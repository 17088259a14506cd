#include "platform/qt/qt_status_icon.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/menu.h"
#include "platform/notification_area.h"
#include "platform/qt/qt_private.h"
#include "platform/qt/qt_text.h"

namespace pom::qt {

namespace {

UINT MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Context:
      return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONUP;
    default:
      return WM_NULL;
  }
}

constexpr int kHostAnswerMs = 2000;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

QtStatusIcon::QtStatusIcon() : m_context(std::make_unique<QObject>()) {}
QtStatusIcon::~QtStatusIcon() = default;

bool QtStatusIcon::Show(const NOTIFYICONDATA&) {
  // The session bus is asked from the loop, once the creature's window is mapped.
  m_adding = true;
  QTimer::singleShot(0, m_context.get(), [this] { Add(); });
  return true;
}

void QtStatusIcon::Update(const NOTIFYICONDATA& modify) {
  // An icon still to be made takes the record as it is then.
  if (!m_icon) return;
  if ((modify.uFlags & NIF_ICON) && modify.hIcon) m_icon->setIcon(QIcon(PixmapOf(modify.hIcon->image)));
  if (modify.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(modify.szTip)));
}

void QtStatusIcon::Hide() {
  m_adding = false;
  m_awaiting.reset();
  if (m_icon) m_icon->hide();
  m_icon.reset();
  m_hostMenu.reset();
  m_learning = false;
}

void QtStatusIcon::Add() {
  const NOTIFYICONDATA* icon = TheNotificationArea().Icon();
  if (!m_adding || !icon) return;
  // A sign of an area while the question is out is answered by asking once more after it.
  if (m_asking) {
    m_askAgain = true;
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!(icon->uFlags & NIF_MESSAGE) || !bus.isConnected()) {
    Make(false);
    return;
  }
  // The toolkit makes its icon a D-Bus item, whose host opens menus itself, when the watcher
  // says a host is registered, else an XEmbed window. The same question is asked here first, the
  // answer awaited by the loop, so that a watcher that never answers holds nothing up. Asked
  // before the icon is on the bus: a D-Bus host answers only after it has finished its own calls
  // to a new item, which wait for this thread.
  QDBusMessage get =
      QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  m_asking = true;
  auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(get, kHostAnswerMs), m_context.get());
  QObject::connect(answer, &QDBusPendingCallWatcher::finished, m_context.get(), [this, answer, bus] {
    answer->deleteLater();
    m_asking = false;
    const QDBusMessage reply = answer->reply();
    const QString error = reply.errorName();
    const bool silent =
        reply.type() == QDBusMessage::ErrorMessage && (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                                                       error == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
    // With no property to read, the toolkit decides at once that there is no D-Bus host, and
    // makes an XEmbed icon.
    if (silent) TellTheToolkitTheWatcherIsSilent(bus);
    const bool dbusHost = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
    if (dbusHost || !m_adding || !AwaitAnArea()) {
      Make(dbusHost);
    } else if (std::exchange(m_askAgain, false)) {
      Add();
    }
  });
}

bool QtStatusIcon::AwaitAnArea() {
  // Where the toolkit cannot tell of an XEmbed tray, the icon is made at once as an XEmbed icon,
  // which still docks in a tray that comes later; where a tray is there, it shows now.
  if (XEmbedTrayNow() != XEmbedTray::NotThere) return false;
  if (m_awaiting) return true;
  m_awaiting = std::make_unique<QObject>();
  // Each sign of an area asks the watcher again, from the loop.
  auto* again = new QTimer(m_awaiting.get());
  again->setSingleShot(true);
  again->setInterval(0);
  QObject::connect(again, &QTimer::timeout, m_awaiting.get(), [this] { Add(); });
  OnXEmbedTrayChange(again, SLOT(start()));
  QDBusConnection bus = QDBusConnection::sessionBus();
  auto* watcher = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, m_awaiting.get());
  QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, again, qOverload<>(&QTimer::start));
  bus.connect(QString(), QStringLiteral("/StatusNotifierWatcher"), kWatcher,
              QStringLiteral("StatusNotifierHostRegistered"), again, SLOT(start()));
  // An area that came between the answer and these watches is found by asking once more.
  again->start();
  return true;
}

void QtStatusIcon::Make(bool dbusHost) {
  const NOTIFYICONDATA* icon = TheNotificationArea().Icon();
  // Hidden, or made by an earlier answer, while the question was out.
  if (!m_adding || !icon) return;
  m_adding = false;
  m_awaiting.reset();
  m_data = *icon;
  m_icon = std::make_unique<QSystemTrayIcon>();
  if ((m_data.uFlags & NIF_ICON) && m_data.hIcon) m_icon->setIcon(QIcon(PixmapOf(m_data.hIcon->image)));
  if (m_data.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(m_data.szTip)));
  QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                   [](QSystemTrayIcon::ActivationReason reason) {
                     const UINT mouse = MouseMessageOf(reason);
                     if (mouse != WM_NULL) TheNotificationArea().Clicked(mouse);
                   });
  if (dbusHost) {
    m_hostMenu = std::make_unique<QMenu>();
    m_icon->setContextMenu(m_hostMenu.get());
    m_learning = true;
    TheNotificationArea().Clicked(WM_RBUTTONUP);
  }
  // Shown even without a host now: the toolkit puts it in a notification area that appears later.
  m_icon->show();
}

bool QtStatusIcon::LearnsMenuOf(HWND owner) const { return m_learning && owner == m_data.hWnd; }

void QtStatusIcon::LearnMenu(const HMENU__& menu) {
  m_learning = false;
  m_hostMenu->clear();
  for (const HMENU__::Item& item : menu.items) {
    if (item.flags & MF_SEPARATOR) {
      m_hostMenu->addSeparator();
      continue;
    }
    const HWND window = m_data.hWnd;
    const UINT id = item.id;
    QObject::connect(m_hostMenu->addAction(ToQt(item.text)), &QAction::triggered, m_hostMenu.get(),
                     [window, id] { Post(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
  }
}

}  // namespace pom::qt
