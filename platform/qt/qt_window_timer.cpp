#include "platform/qt/qt_window_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/input.h"
#include "platform/qt/qt_peer.h"
#include "platform/qt/qt_wait.h"
#include "platform/qt/wall_clock.h"
#include "platform/report.h"

namespace pom::qt {

namespace {

constexpr std::int64_t kSecond = 1000000000;

timespec Span(std::int64_t ns) { return timespec{static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)}; }

// Absolute on CLOCK_MONOTONIC, so that the descriptor's periods and the wait's, counted by the
// clock from the timer's start, end at the same instants.
bool ArmPeriodic(int fd, std::int64_t first, std::int64_t period) {
  const itimerspec when{Span(period), Span(first)};
  return timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}

void Disarm(int fd) {
  const itimerspec off{};
  timerfd_settime(fd, 0, &off, nullptr);
}

}  // namespace

QtWindowTimer::QtWindowTimer(HWND window, UINT_PTR id, UINT milliseconds)
    : m_window(window), m_id(id), m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  const UINT ms = milliseconds == 0 ? 1 : milliseconds;
  if (m_fd < 0) {
    StandIn(ms, "timerfd_create");
    return;
  }
  m_period = static_cast<std::int64_t>(ms) * 1000000;
  m_start = QtWait::Now();
  if (!ArmPeriodic(m_fd, m_start + m_period, m_period)) {
    StandIn(ms, "timerfd_settime");
    close(m_fd);
    m_fd = -1;
    return;
  }
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
    QtWait::Serve(
        false, [](void* timer) { static_cast<QtWindowTimer*>(timer)->FireByCount(); }, this);
  });
  QtWait::WatchTimer(m_fd, &Due, &Ready, this);
}

void QtWindowTimer::StandIn(UINT milliseconds, const char* failed) {
  // Told once: the next timer would most likely fail the same way.
  if (FirstTold("the window timer"))
    ReportSystemError("the window timer falls back on the toolkit's, %s failed", failed);
  m_standIn = std::make_unique<QTimer>();
  m_standIn->setTimerType(Qt::PreciseTimer);
  connect(m_standIn.get(), &QTimer::timeout, this, [this] { Deliver(); });
  m_standIn->start(static_cast<int>(milliseconds));
}

void QtWindowTimer::Ready(void* timer) { static_cast<QtWindowTimer*>(timer)->FireByClock(); }

std::int64_t QtWindowTimer::Due(void* timer) {
  const auto* t = static_cast<const QtWindowTimer*>(timer);
  return t->m_start + static_cast<std::int64_t>(t->m_served + 1) * t->m_period;
}

QtWindowTimer::~QtWindowTimer() {
  if (m_fd >= 0) QtWait::Unwatch(m_fd);
  m_notifier.reset();
  if (m_fd >= 0) close(m_fd);
  if (m_wallFd >= 0) {
    wall_clock::Unlisten(this);
    QtWait::Unwatch(m_wallFd);
    m_wallNotifier.reset();
    close(m_wallFd);
  }
}

void QtWindowTimer::Retire() {
  if (m_notifier) m_notifier->setEnabled(false);
  if (m_wallNotifier) m_wallNotifier->setEnabled(false);
  if (m_standIn) m_standIn->stop();
  if (m_fd >= 0) QtWait::Unwatch(m_fd);
  if (m_wallFd >= 0) QtWait::Unwatch(m_wallFd);
  m_asleep = false;
  m_window = nullptr;
  deleteLater();
}

std::uint64_t QtWindowTimer::Ended() const {
  const std::int64_t elapsed = QtWait::Now() - m_start;
  return elapsed < m_period ? 0 : static_cast<std::uint64_t>(elapsed / m_period);
}

void QtWindowTimer::FireByClock() {
  const std::uint64_t ended = Ended();
  if (ended > 0) Fire(ended);
}

void QtWindowTimer::FireByCount() {
  // Read first: a loop nested in the tick must find the descriptor quiet until the next period.
  std::uint64_t expirations = 0;
  // Nothing to read is no failure: a loop nested in another source's handler served this period.
  if (read(m_fd, &expirations, sizeof expirations) != sizeof expirations) return;
  m_counted += expirations;
  // Periods the wait served by the clock stay counted in the descriptor until a toolkit loop
  // reads it: those are served already.
  Fire(m_counted);
}

void QtWindowTimer::Fire(std::uint64_t index) {
  if (index <= m_served) return;
  // Marked first: a loop nested in the tick waits for the next period.
  m_served = index;
  Deliver();
}

void QtWindowTimer::Deliver() {
  if (!m_window) return;
  if (QtPeer* peer = PeerOf(m_window)) peer->TickStarts();
  input::TimerFired(m_window, m_id);
}

void QtWindowTimer::WindowShown(bool shown) {
  if (m_fd < 0 || !m_window) return;
  if (!shown && !m_asleep) Sleep();
  if (shown && m_asleep) Wake();
}

void QtWindowTimer::Sleep() {
  if (m_wallFd < 0) {
    // Silent on purpose when there is none: the timer then ticks on as while its window shows.
    m_wallFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_wallFd < 0) return;
    m_wallNotifier = std::make_unique<QSocketNotifier>(m_wallFd, QSocketNotifier::Read);
    m_wallNotifier->setEnabled(false);
    connect(m_wallNotifier.get(), &QSocketNotifier::activated, this,
            [this] { QtWait::Serve(false, &WallReady, this); });
    wall_clock::Listen(&ClockMoved, this);
  }
  NoteClocks();
  m_asleep = true;
  if (!WakeAtNextSecond()) {
    m_asleep = false;
    return;
  }
  // Its periods are counted by the clock from now on.
  Disarm(m_fd);
  m_notifier->setEnabled(false);
  QtWait::Unwatch(m_fd);
  m_wallNotifier->setEnabled(true);
  QtWait::Watch(m_wallFd, &WallReady, this);
}

void QtWindowTimer::Wake() {
  m_asleep = false;
  m_clockMoved = false;
  Disarm(m_wallFd);
  m_wallNotifier->setEnabled(false);
  QtWait::Unwatch(m_wallFd);
  // The descriptor counts again from the end of the next period; one missed meanwhile is
  // served by the clock in the wait at once, as any late period is.
  const std::uint64_t ended = Ended();
  m_counted = ended;
  ArmPeriodic(m_fd, m_start + static_cast<std::int64_t>(ended + 1) * m_period, m_period);
  m_notifier->setEnabled(true);
  QtWait::WatchTimer(m_fd, &Due, &Ready, this);
}

void QtWindowTimer::WallReady(void* timer) { static_cast<QtWindowTimer*>(timer)->Woken(); }

void QtWindowTimer::Woken() {
  std::uint64_t expirations = 0;
  const ssize_t got = read(m_wallFd, &expirations, sizeof expirations);
  // The kernel tells of a set of the clock by cancelling the read; a test's shift of the clock
  // tells of itself.
  const bool set = (got < 0 && errno == ECANCELED) || std::exchange(m_clockMoved, false);
  // Nothing to read and no set: another loop was woken for the same expiry and served it.
  if (!m_asleep || (got != sizeof expirations && !set)) return;
  const std::uint64_t ended = Ended();
  DeliverUpTo(ended, !set);
  if (!m_asleep || !m_window) return;
  NoteClocks();
  // The first period after a set comes on time, reading the clock as set.
  const bool armed = set ? WakeAtEndOf(ended + 1) : WakeAtNextSecond();
  if (!armed) Wake();
}

void QtWindowTimer::ClockMoved(void* timer) {
  auto* t = static_cast<QtWindowTimer*>(timer);
  if (!t->m_asleep) return;
  t->m_clockMoved = true;
  // As the kernel's word of a set: the descriptor is ready at once.
  const itimerspec now{timespec{}, timespec{0, 1}};
  timerfd_settime(t->m_wallFd, TFD_TIMER_ABSTIME, &now, nullptr);
}

void QtWindowTimer::DeliverLate() {
  if (m_asleep && m_delivering == 0) DeliverUpTo(Ended(), true);
}

void QtWindowTimer::DeliverUpTo(std::uint64_t last, bool lastReadsNow) {
  ++m_delivering;
  // A tick that shows the window wakes the timer: the rest come as while it shows.
  while (m_asleep && m_window && m_served < last) {
    const std::uint64_t index = ++m_served;
    std::optional<std::int64_t> reading;
    if (index < last || !lastReadsNow) reading = WallAtEndOf(index);
    const wall_clock::LateReading late(reading);
    input::TimerFired(m_window, m_id);
  }
  --m_delivering;
}

void QtWindowTimer::NoteClocks() {
  m_notedMono = QtWait::Now();
  m_notedWall = wall_clock::Now();
}

std::int64_t QtWindowTimer::WallAtEndOf(std::uint64_t index) const {
  return m_notedWall + (m_start + static_cast<std::int64_t>(index) * m_period - m_notedMono);
}

bool QtWindowTimer::WakeAtNextSecond() {
  // The first period that ends at or after the next whole second of the clock noted last.
  const std::int64_t second = (m_notedWall / kSecond + 1) * kSecond;
  const std::int64_t since = m_notedMono + (second - m_notedWall) - m_start;
  const std::int64_t index = since <= 0 ? 1 : (since + m_period - 1) / m_period;
  return WakeAtEndOf(static_cast<std::uint64_t>(index));
}

bool QtWindowTimer::WakeAtEndOf(std::uint64_t index) {
  // An expiry in the past comes at once; 0 would disarm the descriptor.
  const std::int64_t at = std::max<std::int64_t>(1, wall_clock::SystemAt(WallAtEndOf(index)));
  const itimerspec wake{timespec{}, Span(at)};
  return timerfd_settime(m_wallFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &wake, nullptr) == 0;
}

}  // namespace pom::qt
