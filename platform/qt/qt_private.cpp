#include "platform/qt/qt_private.h"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QScreen>
#include <QVersionNumber>
#include <QWindow>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>
#include <QtGui/qpa/qplatformnativeinterface.h>
#include <QtGui/qpa/qplatformwindow_p.h>

// Unchecked for the dynamic type where the toolkit's private objects are touched: the
// sanitizer's check would link the private classes' type information, which only the build's own
// toolkit has.
#define POM_PRIVATE_TOOLKIT __attribute__((no_sanitize("vptr")))

namespace pom::qt {

namespace {

const char* g_pretended = nullptr;

QVersionNumber Version() { return QVersionNumber::fromString(QLatin1String(ToolkitVersion())); }

bool AnySix() { return Version().majorVersion() == 6; }

// Rounded up, so that a timer is never served early and then waited for again at once.
int Milliseconds(const timespec& t) {
  const long long ms = static_cast<long long>(t.tv_sec) * 1000 + (t.tv_nsec + 999999) / 1000000;
  return static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
}

template <typename Rep, typename Period>
int Milliseconds(std::chrono::duration<Rep, Period> d) {
  const long long ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
}

// The toolkit's timer list tells the time to its next timer: into a timespec up to 6.7, as an
// optional duration from 6.8 on.
template <typename List>
constexpr bool kFillsTimespec = requires(List& list, timespec& t) {
  list.timerWait(t);
};

template <typename List>
constexpr const char* TimerWaitSymbol() {
  return kFillsTimespec<List> ? "_ZN14QTimerInfoList9timerWaitER8timespec" : "_ZN14QTimerInfoList9timerWaitEv";
}

// `function` is the list's own timerWait, called with the list as its object.
template <typename List>
int UntilTimerOf(List& list, void* function) {
  if constexpr (kFillsTimespec<List>) {
    timespec t{};
    return reinterpret_cast<bool (*)(List*, timespec&)>(function)(&list, t) ? Milliseconds(t) : -1;
  } else {
    using Wait = decltype(std::declval<List&>().timerWait());
    const Wait wait = reinterpret_cast<Wait (*)(List*)>(function)(&list);
    return wait ? Milliseconds(*wait) : -1;
  }
}

bool ToolkitLoopForced() {
  const char* forced = std::getenv("POM_TOOLKIT_LOOP");
  return forced && *forced && std::strcmp(forced, "0") != 0;
}

}  // namespace

// The toolkit's private functions the wait calls. They are looked up by name when the wait is
// first used, not linked: the loader accepts any 6.x toolkit for them, so a toolkit updated
// without a rebuild would otherwise stop the program at its first modal run. The private data is
// read at the layout of the headers built against, so only that very version may be shared.
struct ToolkitSymbols {
  void* timerWait = nullptr;
  int (*eventsQueued)() = nullptr;
};

namespace {

const ToolkitSymbols* LookUpSymbols() {
  static const ToolkitSymbols* found = []() -> const ToolkitSymbols* {
    static ToolkitSymbols symbols;
    symbols.timerWait = dlsym(RTLD_DEFAULT, TimerWaitSymbol<QTimerInfoList>());
    symbols.eventsQueued =
        reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "_ZN22QWindowSystemInterface24windowSystemEventsQueuedEv"));
    if (!symbols.timerWait || !symbols.eventsQueued) return nullptr;
    return &symbols;
  }();
  return found;
}

}  // namespace

const char* ToolkitVersion() { return g_pretended ? g_pretended : qVersion(); }

void PretendToolkitVersion(const char* version) { g_pretended = version; }

POM_PRIVATE_TOOLKIT std::optional<ToolkitLoopData> ToolkitLoopData::Attach() {
  if (ToolkitLoopForced() || std::strcmp(ToolkitVersion(), QT_VERSION_STR) != 0) return std::nullopt;
  const ToolkitSymbols* symbols = LookUpSymbols();
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // By name: a cast would link the class's private meta-object.
  if (!symbols || !dispatcher || !dispatcher->inherits("QEventDispatcherUNIX")) return std::nullopt;
  auto* unixDispatcher = static_cast<QEventDispatcherUNIX*>(dispatcher);
  ToolkitLoopData data;
  data.m_symbols = symbols;
  data.m_dispatcher = dispatcher;
  data.m_data = static_cast<QEventDispatcherUNIXPrivate*>(QObjectPrivate::get(unixDispatcher));
  data.m_thread = data.m_data->threadData.loadRelaxed();
  return data;
}

POM_PRIVATE_TOOLKIT bool ToolkitLoopData::QuitNow() const { return m_thread->quitNow; }

POM_PRIVATE_TOOLKIT ToolkitLoopData::Pending ToolkitLoopData::ReadPending(bool toolkitRan) const {
  Pending pending{};
  {
    QMutexLocker lock(&m_thread->postEventList.mutex);
    pending.toolkitDue = !m_thread->canWait;
    pending.postsWaiting = !m_thread->postEventList.isEmpty();
  }
  // Window-system events are queued from the toolkit's own pass; elsewhere its wake-up tells.
  if (toolkitRan && m_symbols->eventsQueued() > 0) pending.toolkitDue = true;
  return pending;
}

POM_PRIVATE_TOOLKIT int ToolkitLoopData::WakeUpFd() const { return m_data->threadPipe.fds[0]; }

POM_PRIVATE_TOOLKIT std::size_t ToolkitLoopData::NotifierCount() const {
  return static_cast<std::size_t>(m_data->socketNotifiers.size());
}

POM_PRIVATE_TOOLKIT int ToolkitLoopData::NotifierEvents(int fd) const {
  const auto it = m_data->socketNotifiers.constFind(fd);
  return it == m_data->socketNotifiers.cend() ? -1 : static_cast<int>(it.value().events());
}

POM_PRIVATE_TOOLKIT void ToolkitLoopData::Notifiers(std::vector<std::pair<int, short>>& out) const {
  out.clear();
  const auto& notifiers = m_data->socketNotifiers;
  for (auto it = notifiers.cbegin(); it != notifiers.cend(); ++it) {
    out.emplace_back(it.key(), static_cast<short>(it.value().events()));
  }
}

POM_PRIVATE_TOOLKIT int ToolkitLoopData::UntilTimer() const {
  return UntilTimerOf(m_data->timerList, m_symbols->timerWait);
}

POM_PRIVATE_TOOLKIT void ToolkitLoopData::EnterLoop() const { ++m_thread->loopLevel; }

POM_PRIVATE_TOOLKIT void ToolkitLoopData::LeaveLoop() const { --m_thread->loopLevel; }

POM_PRIVATE_TOOLKIT void ToolkitLoopData::InScope(void (*run)(void*), void* context) const {
  QScopedScopeLevelCounter scope(m_thread);
  run(context);
}

// The toolkit's own interface for the window type answers only at the revision built against.
POM_PRIVATE_TOOLKIT bool TypeAsPopupMenu(QWindow* window) {
  using XcbWindow = QNativeInterface::Private::QXcbWindow;
  if (!AnySix() || !window) return false;
  auto* x = window->nativeInterface<XcbWindow>();
  if (!x) return false;
  x->setWindowType(XcbWindow::PopupMenu);
  return true;
}

namespace {

const char kTraySignal[] = "systemTrayWindowChanged(QScreen*)";

// The xcb platform's native interface where it tells of XEmbed trays, else null.
POM_PRIVATE_TOOLKIT QPlatformNativeInterface* TrayTracker() {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!AnySix() || !native || native->metaObject()->indexOfSignal(kTraySignal) < 0) return nullptr;
  return native;
}

}  // namespace

POM_PRIVATE_TOOLKIT XEmbedTray XEmbedTrayNow() {
  QPlatformNativeInterface* native = TrayTracker();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!native || !screen) return XEmbedTray::CannotTell;
  return native->nativeResourceForScreen("traywindow", screen) ? XEmbedTray::There : XEmbedTray::NotThere;
}

POM_PRIVATE_TOOLKIT bool OnXEmbedTrayChange(QObject* receiver, const char* slot) {
  QPlatformNativeInterface* native = TrayTracker();
  if (!native) return false;
  return static_cast<bool>(QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), receiver, slot));
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// An object of our own that describes the watcher's interface without the property the toolkit
// reads.
class SilentWatcherDescription : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\"></interface>");
  }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return false; }
};

}  // namespace

// The toolkit asks the watcher whether a host is registered, blocking this thread up to the
// bus's 25 s, first for the watcher's description: a watcher that does not answer freezes the
// program. It keeps one description of an interface per connection and asks nobody once it has
// one, so it is given ours, learnt from an object of our own.
bool TellTheToolkitTheWatcherIsSilent(QDBusConnection bus) {
  const QVersionNumber version = Version();
  if (version.majorVersion() != 6 || version.minorVersion() >= 8) return false;
  const QString path = QStringLiteral("/org/pom/SilentWatcher");
  SilentWatcherDescription description;
  if (!bus.registerVirtualObject(path, &description)) return false;
  QDBusInterface learnt(bus.baseService(), path, kWatcher, bus);
  bus.unregisterObject(path);
  return true;
}

}  // namespace pom::qt

#undef POM_PRIVATE_TOOLKIT
