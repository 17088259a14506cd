#include "platform/qt/qt_window_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/input.h"
#include "platform/qt/qt_wait.h"
#include "platform/report.h"

namespace pom::qt {

QtWindowTimer::QtWindowTimer(HWND window, UINT_PTR id, UINT milliseconds)
    : m_window(window), m_id(id), m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  const UINT ms = milliseconds == 0 ? 1 : milliseconds;
  if (m_fd < 0) {
    StandIn(ms, "timerfd_create");
    return;
  }
  // Absolute, so that the descriptor's periods and the wait's, counted by the clock from
  // m_start, end at the same instants.
  m_period = static_cast<std::int64_t>(ms) * 1000000;
  m_start = QtWait::Now();
  const std::int64_t first = m_start + m_period;
  itimerspec period{};
  period.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  period.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  period.it_value.tv_sec = static_cast<time_t>(first / 1000000000);
  period.it_value.tv_nsec = static_cast<long>(first % 1000000000);
  if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &period, nullptr) != 0) {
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
  // Said once: the next timer would most likely fail the same way.
  static bool told = false;
  if (!told) ReportSystemError("the window timer falls back on the toolkit's, %s failed", failed);
  told = true;
  m_standIn = std::make_unique<QTimer>();
  m_standIn->setTimerType(Qt::PreciseTimer);
  connect(m_standIn.get(), &QTimer::timeout, this, [this] {
    if (m_window) input::TimerFired(m_window, m_id);
  });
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
}

void QtWindowTimer::Retire() {
  if (m_notifier) m_notifier->setEnabled(false);
  if (m_standIn) m_standIn->stop();
  if (m_fd >= 0) QtWait::Unwatch(m_fd);
  m_window = nullptr;
  deleteLater();
}

void QtWindowTimer::FireByClock() {
  const std::int64_t elapsed = QtWait::Now() - m_start;
  if (elapsed >= m_period) Fire(static_cast<std::uint64_t>(elapsed / m_period));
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
  if (m_window) input::TimerFired(m_window, m_id);
}

}  // namespace pom::qt
