#include "platform/qt/qt_wait.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include "platform/report.h"

namespace pom::qt {

namespace {

struct Source {
  int fd;
  QtWait::Ready ready;
  void* context;
  QtWait::Due due;  // a timer's, else null
};

// Never destroyed: sources unwatch themselves while the program winds down.
std::vector<Source>& Sources() {
  static auto* sources = new std::vector<Source>;
  return *sources;
}

bool g_direct = false;
// Counts the changes of Sources(), for what is derived from them.
unsigned g_sourcesChanged = 0;

const Source* Find(int fd) {
  for (const Source& s : Sources()) {
    if (s.fd == fd) return &s;
  }
  return nullptr;
}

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

// Milliseconds to the next toolkit timer, -1 when there is none. `function` is the list's own
// timerWait, called with the list as its object.
template <typename List>
int UntilTimer(List& list, void* function) {
  if constexpr (kFillsTimespec<List>) {
    timespec t{};
    return reinterpret_cast<bool (*)(List*, timespec&)>(function)(&list, t) ? Milliseconds(t) : -1;
  } else {
    using Wait = decltype(std::declval<List&>().timerWait());
    const Wait wait = reinterpret_cast<Wait (*)(List*)>(function)(&list);
    return wait ? Milliseconds(*wait) : -1;
  }
}

// The toolkit's private functions the wait calls. They are looked up by name when the wait is
// first used, not linked: the loader accepts any 6.x toolkit for them, so a toolkit updated
// without a rebuild would otherwise stop the program at its first modal run. The private data is
// read at the layout of the headers built against, so only that very version may be shared.
struct Internals {
  void* timerWait = nullptr;
  int (*eventsQueued)() = nullptr;
};

bool ToolkitLoopForced() {
  const char* forced = std::getenv("POM_TOOLKIT_LOOP");
  return forced && *forced && std::strcmp(forced, "0") != 0;
}

const Internals* LookUpInternals() {
  static const Internals* found = []() -> const Internals* {
    if (ToolkitLoopForced() || std::strcmp(qVersion(), QT_VERSION_STR) != 0) return nullptr;
    static Internals internals;
    internals.timerWait = dlsym(RTLD_DEFAULT, TimerWaitSymbol<QTimerInfoList>());
    internals.eventsQueued =
        reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "_ZN22QWindowSystemInterface24windowSystemEventsQueuedEv"));
    if (!internals.timerWait || !internals.eventsQueued) return nullptr;
    return &internals;
  }();
  return found;
}

// Unchecked for the dynamic type where the toolkit's private objects are touched: the
// sanitizer's check would link the private classes' type information, which only the build's own
// toolkit has.
#define POM_PRIVATE_TOOLKIT __attribute__((no_sanitize("vptr")))

// What one run of the wait reads of the toolkit.
struct Toolkit {
  const Internals* internals;
  QAbstractEventDispatcher* dispatcher;
  QEventDispatcherUNIXPrivate* dispatcherData;
  QThreadData* thread;
};

// The toolkit's dispatcher and its private data, or nothing when they cannot be shared.
POM_PRIVATE_TOOLKIT std::optional<Toolkit> Attach() {
  const Internals* internals = LookUpInternals();
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // By name: a cast would link the class's private meta-object.
  if (!internals || !dispatcher || !dispatcher->inherits("QEventDispatcherUNIX")) return std::nullopt;
  auto* unixDispatcher = static_cast<QEventDispatcherUNIX*>(dispatcher);
  auto* dispatcherData = static_cast<QEventDispatcherUNIXPrivate*>(QObjectPrivate::get(unixDispatcher));
  return Toolkit{internals, dispatcher, dispatcherData, dispatcherData->threadData.loadRelaxed()};
}

// Whatever the toolkit delivers comes after it wakes: from then on the handler running is not
// served by this wait, until the wait serves one again.
void HearWakeUps(QAbstractEventDispatcher* dispatcher) {
  static QAbstractEventDispatcher* heard = nullptr;
  if (heard == dispatcher) return;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_direct = false; });
  heard = dispatcher;
}

POM_PRIVATE_TOOLKIT bool QuitNow(const Toolkit& toolkit) { return toolkit.thread->quitNow; }

// What waits for the toolkit before the wait may block.
struct Pending {
  bool toolkitDue;    // the toolkit has work now
  bool postsWaiting;  // events are posted, perhaps only deferred deletions
};

POM_PRIVATE_TOOLKIT Pending ReadPending(const Toolkit& toolkit, bool toolkitRan) {
  Pending pending{};
  {
    QMutexLocker lock(&toolkit.thread->postEventList.mutex);
    pending.toolkitDue = !toolkit.thread->canWait;
    pending.postsWaiting = !toolkit.thread->postEventList.isEmpty();
  }
  // Window-system events are queued from the toolkit's own pass; elsewhere its wake-up tells.
  if (toolkitRan && toolkit.internals->eventsQueued() > 0) pending.toolkitDue = true;
  return pending;
}

// Objects a handler deleted later go once it has returned; the toolkit's own loops do this at
// every wake-up, but this wait wakes the toolkit only for its own sources.
void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The descriptors to poll: the layer's first (a timer's as -1, which poll passes over, so that
// the layer's stay in their order), then the toolkit's wake-up and its socket notifiers that the
// layer does not serve itself. Returns how many are the layer's; `ownFds` holds their
// descriptors, and `due` the nearest timer's time, or -1.
POM_PRIVATE_TOOLKIT std::size_t Gather(const Toolkit& toolkit, std::vector<pollfd>& fds, std::vector<int>& ownFds,
                                       std::int64_t& due) {
  fds.clear();
  ownFds.clear();
  due = -1;
  for (const Source& s : Sources()) {
    ownFds.push_back(s.fd);
    fds.push_back(pollfd{s.due ? -1 : s.fd, POLLIN, 0});
    if (s.due) {
      const std::int64_t at = s.due(s.context);
      if (due < 0 || at < due) due = at;
    }
  }
  const std::size_t own = fds.size();
  fds.push_back(pollfd{toolkit.dispatcherData->threadPipe.fds[0], POLLIN, 0});
  // Walking the toolkit's table of notifiers visits every slot of it, a hundred and more for a
  // handful of notifiers, on every tick: the last walk is kept while the table holds the same
  // descriptors for the same events, which a few look-ups tell.
  static std::vector<std::pair<int, short>> seen;  // every notifier's descriptor and events
  static std::vector<pollfd> kept;                 // those the layer does not serve itself
  static unsigned keptFor = ~0u;
  const auto& notifiers = toolkit.dispatcherData->socketNotifiers;
  bool same = keptFor == g_sourcesChanged && static_cast<std::size_t>(notifiers.size()) == seen.size();
  for (std::size_t i = 0; same && i < seen.size(); ++i) {
    const auto it = notifiers.constFind(seen[i].first);
    same = it != notifiers.cend() && it.value().events() == seen[i].second;
  }
  if (!same) {
    seen.clear();
    kept.clear();
    for (auto it = notifiers.cbegin(); it != notifiers.cend(); ++it) {
      const short events = static_cast<short>(it.value().events());
      seen.emplace_back(it.key(), events);
      if (!Find(it.key())) kept.push_back(pollfd{it.key(), events, 0});
    }
    keptFor = g_sourcesChanged;
  }
  fds.insert(fds.end(), kept.begin(), kept.end());
  return own;
}

POM_PRIVATE_TOOLKIT int UntilToolkitTimer(const Toolkit& toolkit) {
  return UntilTimer(toolkit.dispatcherData->timerList, toolkit.internals->timerWait);
}

// Serves the layer's ready sources, first, so that a tick does not wait behind the toolkit.
// Returns whether one of the toolkit's descriptors is ready too.
POM_PRIVATE_TOOLKIT bool ServeReady(const Toolkit& toolkit, const std::vector<pollfd>& fds,
                                    const std::vector<int>& ownFds, std::size_t own, const bool& ended) {
  std::int64_t now = -1;
  for (std::size_t i = 0; i < own && !ended; ++i) {
    // A handler before may have removed this source.
    const Source* s = Find(ownFds[i]);
    if (!s) continue;
    if (s->due) {
      if (now < 0) now = QtWait::Now();
      if (now < s->due(s->context)) continue;
    } else if (!fds[i].revents) {
      continue;
    }
    {
      const Source copy = *s;
      // Inside a handler as inside the toolkit's own delivery, for its deferred deletions.
      QScopedScopeLevelCounter scope(toolkit.thread);
      QtWait::Serve(true, copy.ready, copy.context);
    }
  }
  for (std::size_t i = own; i < fds.size(); ++i) {
    if (fds[i].revents) return true;
  }
  return false;
}

// One pass of the toolkit over everything it has ready; what it delivers is not served here.
void PassToToolkit() {
  const bool outer = g_direct;
  g_direct = false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  g_direct = outer;
}

}  // namespace

void QtWait::Watch(int fd, Ready ready, void* context, bool first) {
  Unwatch(fd);
  Sources().insert(first ? Sources().begin() : Sources().end(), Source{fd, ready, context, nullptr});
  ++g_sourcesChanged;
}

void QtWait::WatchTimer(int fd, Due due, Ready ready, void* context) {
  Unwatch(fd);
  Sources().push_back(Source{fd, ready, context, due});
  ++g_sourcesChanged;
}

std::int64_t QtWait::Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void QtWait::Unwatch(int fd) {
  if (std::erase_if(Sources(), [fd](const Source& s) { return s.fd == fd; })) ++g_sourcesChanged;
}

void QtWait::Serve(bool direct, Ready ready, void* context) {
  const bool outer = g_direct;
  g_direct = direct;
  ready(context);
  g_direct = outer;
}

bool QtWait::Direct() { return g_direct; }

POM_PRIVATE_TOOLKIT bool QtWait::Run(const bool& ended) {
  const std::optional<Toolkit> toolkit = Attach();
  if (!toolkit) return false;
  HearWakeUps(toolkit->dispatcher);
  const bool outerDirect = g_direct;
  // Counted as the toolkit's own loops count themselves, so that objects deleted later from
  // inside this loop go when it returns, not while a handler below it still runs.
  ++toolkit->thread->loopLevel;
  std::vector<pollfd> fds;
  fds.reserve(16);
  std::vector<int> ownFds;
  ownFds.reserve(8);
  bool toolkitRan = true;
  bool failed = false;
  // The toolkit's quit ends every loop, this one too, as it ends its own: a lost display quits.
  while (!ended && !QuitNow(*toolkit)) {
    const Pending pending = ReadPending(*toolkit, toolkitRan);
    bool toolkitDue = pending.toolkitDue;
    toolkitRan = false;
    if (pending.postsWaiting && !toolkitDue) {
      DeleteLater();
      if (ended) break;
    }
    std::int64_t ownDue = -1;
    const std::size_t own = Gather(*toolkit, fds, ownFds, ownDue);
    const int toolkitTimer = UntilToolkitTimer(*toolkit);
    if (toolkitTimer == 0) toolkitDue = true;
    // To the nanosecond for the layer's timers, so that a tick is neither early nor a
    // millisecond late.
    std::int64_t timeout = -1;
    if (toolkitDue) {
      timeout = 0;
    } else {
      if (toolkitTimer > 0) timeout = static_cast<std::int64_t>(toolkitTimer) * 1000000;
      if (ownDue >= 0) {
        const std::int64_t left = std::max<std::int64_t>(0, ownDue - QtWait::Now());
        if (timeout < 0 || left < timeout) timeout = left;
      }
    }
    if (timeout != 0) emit toolkit->dispatcher->aboutToBlock();
    timespec span{static_cast<time_t>(timeout / 1000000000), static_cast<long>(timeout % 1000000000)};
    const int ready = ppoll(fds.data(), static_cast<nfds_t>(fds.size()), timeout < 0 ? nullptr : &span, nullptr);
    if (ready < 0 && errno != EINTR) {
      // Told once; the toolkit's own loop takes over the run, as without a shared dispatcher.
      static bool told = false;
      if (!std::exchange(told, true))
        ReportSystemError("the modal loops' wait falls back on the toolkit's, poll failed");
      failed = true;
      break;
    }
    if (ready >= 0) {
      if (ServeReady(*toolkit, fds, ownFds, own, ended)) toolkitDue = true;
    }
    // A toolkit timer fell due when it, not a layer's timer, ended the sleep.
    if (ready == 0 && toolkitTimer > 0 && static_cast<std::int64_t>(toolkitTimer) * 1000000 <= timeout)
      toolkitDue = true;
    if (toolkitDue && !ended) {
      PassToToolkit();
      toolkitRan = true;
    }
  }
  --toolkit->thread->loopLevel;
  g_direct = outerDirect;
  return !failed;
}

#undef POM_PRIVATE_TOOLKIT

}  // namespace pom::qt
