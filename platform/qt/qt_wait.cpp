#include "platform/qt/qt_wait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "platform/qt/qt_private.h"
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

// Whatever the toolkit delivers comes after it wakes: from then on the handler running is not
// served by this wait, until the wait serves one again.
void HearWakeUps(QAbstractEventDispatcher* dispatcher) {
  static QAbstractEventDispatcher* heard = nullptr;
  if (heard == dispatcher) return;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_direct = false; });
  heard = dispatcher;
}

// Objects a handler deleted later go once it has returned; the toolkit's own loops do this at
// every wake-up, but this wait wakes the toolkit only for its own sources.
void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The descriptors to poll: the layer's first (a timer's as -1, which poll passes over, so that
// the layer's stay in their order), then the toolkit's wake-up and its socket notifiers that the
// layer does not serve itself. Returns how many are the layer's; `ownFds` holds their
// descriptors, and `due` the nearest timer's time, or -1.
std::size_t Gather(const ToolkitLoopData& toolkit, std::vector<pollfd>& fds, std::vector<int>& ownFds,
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
  fds.push_back(pollfd{toolkit.WakeUpFd(), POLLIN, 0});
  // Walking the toolkit's table of notifiers visits every slot of it, a hundred and more for a
  // handful of notifiers, on every tick: the last walk is kept while the table holds the same
  // descriptors for the same events, which a few look-ups tell.
  static std::vector<std::pair<int, short>> seen;  // every notifier's descriptor and events
  static std::vector<pollfd> kept;                 // those the layer does not serve itself
  static unsigned keptFor = ~0u;
  bool same = keptFor == g_sourcesChanged && toolkit.NotifierCount() == seen.size();
  for (std::size_t i = 0; same && i < seen.size(); ++i) same = toolkit.NotifierEvents(seen[i].first) == seen[i].second;
  if (!same) {
    toolkit.Notifiers(seen);
    kept.clear();
    for (const auto& [fd, events] : seen) {
      if (!Find(fd)) kept.push_back(pollfd{fd, events, 0});
    }
    keptFor = g_sourcesChanged;
  }
  fds.insert(fds.end(), kept.begin(), kept.end());
  return own;
}

// Serves the layer's ready sources, first, so that a tick does not wait behind the toolkit.
// Returns whether one of the toolkit's descriptors is ready too.
bool ServeReady(const ToolkitLoopData& toolkit, const std::vector<pollfd>& fds, const std::vector<int>& ownFds,
                std::size_t own, const bool& ended) {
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
    // Inside a handler as inside the toolkit's own delivery, for its deferred deletions.
    Source copy = *s;
    toolkit.InScope(
        [](void* source) {
          const auto* served = static_cast<const Source*>(source);
          QtWait::Serve(true, served->ready, served->context);
        },
        &copy);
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

bool QtWait::Run(const bool& ended) {
  const std::optional<ToolkitLoopData> toolkit = ToolkitLoopData::Attach();
  if (!toolkit) return false;
  HearWakeUps(toolkit->Dispatcher());
  const bool outerDirect = g_direct;
  // Counted as the toolkit's own loops count themselves, so that objects deleted later from
  // inside this loop go when it returns, not while a handler below it still runs.
  toolkit->EnterLoop();
  std::vector<pollfd> fds;
  fds.reserve(16);
  std::vector<int> ownFds;
  ownFds.reserve(8);
  bool toolkitRan = true;
  bool failed = false;
  // The toolkit's quit ends every loop, this one too, as it ends its own: a lost display quits.
  while (!ended && !toolkit->QuitNow()) {
    const ToolkitLoopData::Pending pending = toolkit->ReadPending(toolkitRan);
    bool toolkitDue = pending.toolkitDue;
    toolkitRan = false;
    if (pending.postsWaiting && !toolkitDue) {
      DeleteLater();
      if (ended) break;
    }
    std::int64_t ownDue = -1;
    const std::size_t own = Gather(*toolkit, fds, ownFds, ownDue);
    const int toolkitTimer = toolkit->UntilTimer();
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
    if (timeout != 0) emit toolkit->Dispatcher()->aboutToBlock();
    timespec span{static_cast<time_t>(timeout / 1000000000), static_cast<long>(timeout % 1000000000)};
    const int ready = ppoll(fds.data(), static_cast<nfds_t>(fds.size()), timeout < 0 ? nullptr : &span, nullptr);
    if (ready < 0 && errno != EINTR) {
      // The toolkit's own loop takes over the run, as without a shared dispatcher.
      if (FirstTold("the modal loops' wait"))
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
  toolkit->LeaveLoop();
  g_direct = outerDirect;
  return !failed;
}

}  // namespace pom::qt
