#include "platform/qt/qt_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <QCoreApplication>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>
#include <qpa/qwindowsysteminterface.h>

namespace pom::qt {

namespace {

struct Source {
  int fd;
  OwnWait::Ready ready;
  void* context;
};

// Never destroyed: sources unwatch themselves while the program winds down.
std::vector<Source>& Sources() {
  static auto* sources = new std::vector<Source>;
  return *sources;
}

bool g_direct = false;

const Source* Find(int fd) {
  for (const Source& s : Sources()) {
    if (s.fd == fd) return &s;
  }
  return nullptr;
}

int Milliseconds(const timespec& t) {
  // Rounded up, so that a timer is never served early and then waited for again at once.
  const long long ms = static_cast<long long>(t.tv_sec) * 1000 + (t.tv_nsec + 999999) / 1000000;
  return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

void OwnWait::Watch(int fd, Ready ready, void* context) {
  Unwatch(fd);
  Sources().push_back(Source{fd, ready, context});
}

void OwnWait::Unwatch(int fd) {
  std::erase_if(Sources(), [fd](const Source& s) { return s.fd == fd; });
}

void OwnWait::Serve(bool direct, Ready ready, void* context) {
  const bool outer = g_direct;
  g_direct = direct;
  ready(context);
  g_direct = outer;
}

bool OwnWait::Direct() { return g_direct; }

bool OwnWait::Run(const bool& ended) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  auto* unixDispatcher = qobject_cast<QEventDispatcherUNIX*>(dispatcher);
  if (!unixDispatcher) return false;
  auto* toolkit = static_cast<QEventDispatcherUNIXPrivate*>(QObjectPrivate::get(unixDispatcher));
  QThreadData* thread = toolkit->threadData.loadRelaxed();
  // Whatever the toolkit delivers comes after it wakes: from then on the handler running is not
  // served by this wait, until the wait serves one again.
  static QAbstractEventDispatcher* heard = nullptr;
  if (heard != dispatcher) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_direct = false; });
    heard = dispatcher;
  }
  const bool outerDirect = g_direct;
  // Counted as the toolkit's own loops count themselves, so that objects deleted later from
  // inside this loop go when it returns, not while a handler below it still runs.
  ++thread->loopLevel;
  std::vector<pollfd> fds;
  fds.reserve(16);
  bool toolkitRan = true;
  // The toolkit's quit ends every loop, this one too, as it ends its own: a lost display quits.
  while (!ended && !thread->quitNow) {
    bool toolkitDue = false;
    bool postsWaiting = false;
    {
      QMutexLocker lock(&thread->postEventList.mutex);
      toolkitDue = !thread->canWait;
      postsWaiting = !thread->postEventList.isEmpty();
    }
    // Window-system events are queued from the toolkit's own pass; elsewhere its wake-up tells.
    if (toolkitRan && QWindowSystemInterface::windowSystemEventsQueued() > 0) toolkitDue = true;
    toolkitRan = false;
    if (postsWaiting && !toolkitDue) {
      // Objects a handler deleted later go once it has returned; the toolkit's own loops do this
      // at every wake-up, but this wait wakes the toolkit only for its own sources.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (ended) break;
    }
    fds.clear();
    for (const Source& s : Sources()) fds.push_back(pollfd{s.fd, POLLIN, 0});
    const std::size_t own = fds.size();
    fds.push_back(pollfd{toolkit->threadPipe.fds[0], POLLIN, 0});
    for (auto it = toolkit->socketNotifiers.cbegin(); it != toolkit->socketNotifiers.cend(); ++it) {
      if (!Find(it.key())) fds.push_back(pollfd{it.key(), it.value().events(), 0});
    }
    int timeout = -1;
    timespec untilTimer{};
    if (toolkit->timerList.timerWait(untilTimer)) timeout = Milliseconds(untilTimer);
    if (timeout == 0) toolkitDue = true;
    if (toolkitDue) timeout = 0;
    if (timeout != 0) emit dispatcher->aboutToBlock();
    const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      // The layer's sources first: a tick does not wait behind the toolkit.
      for (std::size_t i = 0; i < own && !ended; ++i) {
        if (!fds[i].revents) continue;
        // A handler before may have removed this source.
        if (const Source* s = Find(fds[i].fd)) {
          const Source copy = *s;
          // Inside a handler as inside the toolkit's own delivery, for its deferred deletions.
          QScopedScopeLevelCounter scope(thread);
          Serve(true, copy.ready, copy.context);
        }
      }
      for (std::size_t i = own; i < fds.size(); ++i) {
        if (fds[i].revents) toolkitDue = true;
      }
    } else if (ready == 0 && timeout > 0) {
      toolkitDue = true;  // a toolkit timer fell due
    }
    if (toolkitDue && !ended) {
      const bool outer = g_direct;
      g_direct = false;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      g_direct = outer;
      toolkitRan = true;
    }
  }
  --thread->loopLevel;
  g_direct = outerDirect;
  return true;
}

}  // namespace pom::qt
