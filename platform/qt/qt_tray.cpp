#include "platform/qt/qt_tray.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/menu.h"
#include "platform/qt/qt_text.h"
#include "platform/shell_tray.h"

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

// The toolkit makes its icon a D-Bus item, whose host opens menus itself, when the watcher says
// a StatusNotifierItem host is registered (else an XEmbed window, which reports the right click):
// the same question, asked the same way, with a short wait for a watcher that does not answer.
bool DBusHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace

QtTray::QtTray() : m_context(std::make_unique<QObject>()) {}
QtTray::~QtTray() = default;

bool QtTray::Show(const NOTIFYICONDATA&) {
  // The toolkit's tray asks the session bus first, which can take longer than the rest of
  // start-up: the icon comes at the loop's next turn, once the creature's window is mapped.
  m_adding = true;
  QTimer::singleShot(0, m_context.get(), [this] { Add(); });
  return true;
}

void QtTray::Update(const NOTIFYICONDATA& modify) {
  // An icon still to be made takes the record as it is then.
  if (!m_icon) return;
  if ((modify.uFlags & NIF_ICON) && modify.hIcon) m_icon->setIcon(QIcon(PixmapOf(modify.hIcon->image)));
  if (modify.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(modify.szTip)));
}

void QtTray::Hide() {
  m_adding = false;
  if (m_icon) m_icon->hide();
  m_icon.reset();
  m_hostMenu.reset();
  m_learning = false;
}

void QtTray::Add() {
  const NOTIFYICONDATA* icon = TheShellTray().Icon();
  if (!m_adding || !icon) return;
  m_adding = false;
  m_data = *icon;
  // Asked before the icon is on the bus: a D-Bus host answers the toolkit's question only
  // after it has finished its own calls to a new item, which wait for this thread.
  const bool dbusHost = (m_data.uFlags & NIF_MESSAGE) && DBusHostPresent();
  m_icon = std::make_unique<QSystemTrayIcon>();
  if ((m_data.uFlags & NIF_ICON) && m_data.hIcon) m_icon->setIcon(QIcon(PixmapOf(m_data.hIcon->image)));
  if (m_data.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(m_data.szTip)));
  QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     const UINT mouse = MouseMessageOf(reason);
                     if (mouse != WM_NULL) TheShellTray().Clicked(mouse);
                   });
  if (dbusHost) {
    m_hostMenu = std::make_unique<QMenu>();
    m_icon->setContextMenu(m_hostMenu.get());
    m_learning = true;
    TheShellTray().Clicked(WM_RBUTTONUP);
  }
  // Shown even without a host now: the toolkit puts it in a notification area that appears later.
  m_icon->show();
}

bool QtTray::LearnsMenuOf(HWND owner) const { return m_learning && owner == m_data.hWnd; }

void QtTray::LearnMenu(const HMENU__& menu) {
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
