// The layer's own wait on the real toolkit, in this process on a private X server: everything the
// toolkit waits for is still served while the layer's loop sleeps (its timers, its posted calls,
// from this thread and others, its socket notifiers), the toolkit's deferred deletions keep their
// nesting, the toolkit's quit ends the loop, and a handler knows which of the two served it.
// Whether the wait is shared at all follows the environment as the program prepares it.
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/qt/qt_entry.h"
#include "platform/qt/qt_wait.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

using pom::qt::QtWait;

// A pipe that is one of the layer's own sources: a byte written ends the wait with a verdict.
struct Ender {
  int fds[2] = {-1, -1};
  bool ended = false;
  std::function<void()> onReady;
  Ender() {
    if (pipe(fds) != 0) std::abort();
    QtWait::Watch(fds[0], &Ready, this);
  }
  ~Ender() {
    QtWait::Unwatch(fds[0]);
    close(fds[0]);
    close(fds[1]);
  }
  void Poke() const {
    const char byte = 1;
    if (write(fds[1], &byte, 1) != 1) std::abort();
  }
  static void Ready(void* self) {
    auto* e = static_cast<Ender*>(self);
    char byte;
    if (read(e->fds[0], &byte, 1) != 1) return;
    if (e->onReady) e->onReady();
  }
};

struct Case {
  const char* name;
  // Runs inside a fresh toolkit; empty when the wait behaved.
  std::string (*run)();
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs the wait until *ended, with a watchdog that ends it after 5 s; true when the watchdog did.
bool RunWithWatchdog(bool& ended) {
  Ender watchdog;
  bool fired = false;
  watchdog.onReady = [&] {
    fired = true;
    ended = true;
  };
  std::thread timer([&watchdog, &ended] {
    for (int i = 0; i < 500 && !ended; ++i) usleep(10000);
    if (!ended) watchdog.Poke();
  });
  const bool ran = QtWait::Run(ended);
  ended = true;
  timer.join();
  if (!ran) return true;
  return fired;
}

std::string ToolkitTimerFires() {
  bool ended = false;
  QTimer::singleShot(30, [&] { ended = true; });
  return RunWithWatchdog(ended) ? "the toolkit's timer never fired" : "";
}

std::string PostedCallsRunFromThisThreadAndOthers() {
  bool ended = false;
  int calls = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { ++calls; }, Qt::QueuedConnection);
  std::thread other([&] {
    usleep(30000);
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          ++calls;
          ended = true;
        },
        Qt::QueuedConnection);
  });
  const bool hung = RunWithWatchdog(ended);
  other.join();
  if (hung) return "a call posted from another thread did not wake the wait (" + std::to_string(calls) + " calls)";
  return calls == 2 ? "" : std::to_string(calls) + " posted calls ran instead of 2";
}

std::string ToolkitSocketNotifierIsServed() {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  bool ended = false;
  QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char byte;
    if (read(fds[0], &byte, 1) == 1) ended = true;
  });
  std::thread writer([&] {
    usleep(30000);
    const char byte = 1;
    if (write(fds[1], &byte, 1) != 1) std::abort();
  });
  const bool hung = RunWithWatchdog(ended);
  writer.join();
  close(fds[0]);
  close(fds[1]);
  return hung ? "the toolkit's socket notifier was not served" : "";
}

// The toolkit's notifiers change while the wait runs: one goes and another comes in a handler of
// the wait, so that their number stays the same, and the new one is still served.
std::string ANotifierChangedWhileTheWaitRunsIsServed() {
  int first[2];
  int second[2];
  if (pipe(first) != 0) return "no pipe";
  if (pipe(second) != 0) return "no pipe";
  bool ended = false;
  auto old = std::make_unique<QSocketNotifier>(first[0], QSocketNotifier::Read);
  std::unique_ptr<QSocketNotifier> replacement;
  std::thread writer;
  Ender source;
  source.onReady = [&] {
    old.reset();
    replacement = std::make_unique<QSocketNotifier>(second[0], QSocketNotifier::Read);
    QObject::connect(replacement.get(), &QSocketNotifier::activated, [&] {
      char byte;
      if (read(second[0], &byte, 1) == 1) ended = true;
    });
    writer = std::thread([&] {
      usleep(30000);
      const char byte = 1;
      if (write(second[1], &byte, 1) != 1) std::abort();
    });
  };
  // A few turns of the wait before the change, so that it has its notifiers in hand.
  QTimer::singleShot(30, [&] { source.Poke(); });
  const bool hung = RunWithWatchdog(ended);
  if (writer.joinable()) writer.join();
  replacement.reset();
  for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
  return hung ? "a notifier made in a handler of the wait was not served" : "";
}

// An object deleted later from a handler of the wait survives a loop nested in that handler and
// goes once the handler has returned.
std::string DeferredDeletionKeepsItsNesting() {
  bool ended = false;
  auto* object = new QObject;
  QPointer<QObject> watched(object);
  QObject::connect(object, &QObject::destroyed, [&] { ended = true; });
  bool aliveAfterNested = false;
  Ender source;
  source.onReady = [&] {
    object->deleteLater();
    bool nestedEnded = false;
    QTimer::singleShot(50, [&] { nestedEnded = true; });
    QtWait::Run(nestedEnded);
    aliveAfterNested = !watched.isNull();
  };
  source.Poke();
  const bool hung = RunWithWatchdog(ended);
  if (!aliveAfterNested) return "deleted inside a loop nested in the handler that deleted it later";
  return hung ? "never deleted after the handler returned" : "";
}

std::string HandlersKnowWhoServedThem() {
  bool ended = false;
  std::string fault;
  Ender source;
  source.onReady = [&] {
    if (!QtWait::Direct()) fault = "a source served by the wait is not told so";
    // A loop of the wait nested in the handler gives the handler back as it was.
    bool nestedEnded = false;
    QTimer::singleShot(20, [&] { nestedEnded = true; });
    QtWait::Run(nestedEnded);
    if (!QtWait::Direct()) fault = "a handler is no longer direct after a loop of the wait nested in it";
    // A toolkit loop inside serves the same sources through notifiers, as the toolkit does.
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
      if (QtWait::Direct()) fault = "a toolkit timer inside a direct handler is taken for direct";
      QtWait::Serve(
          false, [](void* done) { *static_cast<bool*>(done) = !QtWait::Direct(); }, &ended);
      loop.quit();
    });
    loop.exec();
  };
  source.Poke();
  const bool hung = RunWithWatchdog(ended);
  if (!fault.empty()) return fault;
  return hung ? "a source served by a notifier was told it was direct" : "";
}

std::string ToolkitQuitEndsTheWait() {
  bool ended = false;
  QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
  return RunWithWatchdog(ended) ? "the toolkit's quit did not end the wait" : "";
}

class QtWaitOnX : public ::testing::TestWithParam<Case> {};

TEST_P(QtWaitOnX, Holds) {
  if (const char* forced = std::getenv("POM_TOOLKIT_LOOP"); forced && *forced && std::string(forced) != "0") {
    GTEST_SKIP() << "the toolkit's own loop was asked for (POM_TOOLKIT_LOOP)";
  }
  if (RanInAFreshProcess()) return;
  RealBackend real({.name = "qt_wait", .withoutGlib = true});
  EXPECT_EQ(GetParam().run(), "") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QtWaitOnX,
    ::testing::Values(Case{"ToolkitTimerFires", &ToolkitTimerFires},
                      Case{"PostedCallsRunFromThisThreadAndOthers", &PostedCallsRunFromThisThreadAndOthers},
                      Case{"ToolkitSocketNotifierIsServed", &ToolkitSocketNotifierIsServed},
                      Case{"ANotifierChangedWhileTheWaitRunsIsServed", &ANotifierChangedWhileTheWaitRunsIsServed},
                      Case{"DeferredDeletionKeepsItsNesting", &DeferredDeletionKeepsItsNesting},
                      Case{"HandlersKnowWhoServedThem", &HandlersKnowWhoServedThem},
                      Case{"ToolkitQuitEndsTheWait", &ToolkitQuitEndsTheWait}),
    [](const auto& info) { return std::string(info.param.name); });

struct Choice {
  const char* name;
  // Set before the program prepares its environment; null values are unset.
  const char* noGlib;
  const char* toolkitLoop;
  bool shared;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

void SetOrUnset(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// Whether the modal loops' wait was shared with the toolkit's loop, once the program has prepared
// its environment as at its start.
bool WaitWasShared(const XSession& session, const Choice& row) {
  setenv("DISPLAY", session.Display().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", session.Dir().File("runtime").c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  SetOrUnset("QT_NO_GLIB", row.noGlib);
  SetOrUnset("POM_TOOLKIT_LOOP", row.toolkitLoop);
  EXPECT_TRUE(pom::qt::PrepareEnvironment());
  int argc = 1;
  char name[] = "choice";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  bool ended = false;
  QTimer::singleShot(20, [&ended] { ended = true; });
  return QtWait::Run(ended);
}

class WaitChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(WaitChoice, FollowsTheEnvironment) {
  // The toolkit reads its dispatcher's variable once a process, and the wait its own choice once:
  // each row in a process of its own.
  if (RanInAFreshProcess()) return;
  XSession session(XSession::Options{});
  EXPECT_EQ(WaitWasShared(session, GetParam()), GetParam().shared) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, WaitChoice,
                         ::testing::Values(Choice{"NothingSet", nullptr, nullptr, true},
                                           // The toolkit takes an empty value as unset and runs
                                           // the GLib dispatcher unless told otherwise.
                                           Choice{"NoGlibSetButEmpty", "", nullptr, true},
                                           Choice{"NoGlibSet", "1", nullptr, true},
                                           Choice{"ToolkitLoopAskedFor", nullptr, "1", false},
                                           Choice{"ToolkitLoopSetButEmpty", nullptr, "", true},
                                           Choice{"ToolkitLoopSetToZero", nullptr, "0", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
