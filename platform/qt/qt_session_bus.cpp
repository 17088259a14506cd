#include "platform/qt/qt_session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include "platform/constants.h"
#include "platform/message_queue.h"
#include "platform/qt/qt_text.h"
#include "platform/report.h"

namespace pom::qt {

namespace {

// RequestName without flags: no replacement either way, and a place in the queue when taken.
constexpr uint kQueueBehindHolder = 0;

QDBusMessage BusDaemonCall(const char* method, const QString& name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
  call << name;
  return call;
}

}  // namespace

class QtSessionBus::Object : public QDBusVirtualObject {
 public:
  explicit Object(const SessionBusService& service) : m_service(service) {}
  const SessionBusService& Service() const { return m_service; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // A call without an interface names a method of ours by its name alone.
    if (!message.interface().isEmpty() && message.interface() != ToQt(m_service.interfaceName)) return false;
    for (const BusCommand& command : m_service.commands) {
      if (message.member() != QLatin1String(command.method)) continue;
      if (!message.signature().isEmpty()) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("takes no arguments")));
        return true;
      }
      Post(m_service.window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command.id), 0), 0);
      connection.send(message.createReply());
      return true;
    }
    // The toolkit answers the introspection and the rest.
    return false;
  }

  QString introspect(const QString&) const override {
    QString xml = QStringLiteral("<interface name=\"%1\">").arg(ToQt(m_service.interfaceName));
    for (const BusCommand& command : m_service.commands) {
      xml += QStringLiteral("<method name=\"%1\"/>").arg(QLatin1String(command.method));
    }
    return xml + QStringLiteral("</interface>");
  }

 private:
  SessionBusService m_service;
};

QtSessionBus::QtSessionBus() = default;

// The toolkit forgets a destroyed object's registration itself; the bus frees the name at exit.
QtSessionBus::~QtSessionBus() = default;

bool QtSessionBus::Answer(const SessionBusService& service) {
  if (m_object) Stop(m_object->Service().window);
  m_object = std::make_unique<Object>(service);
  m_context = std::make_unique<QObject>();
  QTimer::singleShot(0, m_context.get(), [this] { Register(); });
  return true;
}

void QtSessionBus::Register() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus nobody can call: silent on purpose, the program runs as before.
  if (!bus.isConnected()) return;
  const SessionBusService& service = m_object->Service();
  if (!bus.registerVirtualObject(ToQt(service.path), m_object.get())) {
    Report("the desktop entry's actions go unanswered: %s is taken on the session bus", service.path.GetString());
    return;
  }
  m_registered = true;
  QDBusMessage request = BusDaemonCall("RequestName", ToQt(service.name));
  request << kQueueBehindHolder;
  // Not waited for: a bus that is slow to answer must not hold up the creature.
  bus.send(request);
}

void QtSessionBus::Stop(HWND window) {
  if (!m_object || m_object->Service().window != window) return;
  m_context.reset();
  if (m_registered) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ToQt(m_object->Service().path));
    bus.send(BusDaemonCall("ReleaseName", ToQt(m_object->Service().name)));
    m_registered = false;
  }
  m_object.reset();
}

}  // namespace pom::qt
