// A window timer on the real backend: a periodic timerfd, which the toolkit's loops serve by a
// socket notifier, while the layer's own wait keeps the same schedule by the clock and serves the
// periods itself, without reading the descriptor. The toolkit never fires one of its own timers
// again while that timer's handler runs, so a dialog opened inside a tick would get no ticks; a
// socket notifier is served by every event loop, nested ones inside its own handler included, so
// WM_TIMER keeps coming at any depth. Each period is served once, by whichever loop comes first:
// periods are counted from one start, by the clock in the wait and by the descriptor's count in
// the toolkit's loops. Expirations missed meanwhile come as one tick, as the platform coalesces
// timer messages. Where the system gives no timerfd, the toolkit's own timer stands in, said once
// on the standard error: ticks go on, only not inside a loop opened from a tick. Provides: the
// period, stopping, restarting. Leaves out: timers faster than a millisecond.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "platform/types.h"

class QSocketNotifier;
class QTimer;

namespace pom::qt {

class QtWindowTimer : public QObject {
 public:
  QtWindowTimer(HWND window, UINT_PTR id, UINT milliseconds);
  ~QtWindowTimer() override;
  HWND Window() const { return m_window; }
  UINT_PTR Id() const { return m_id; }
  // Fires no more; the object goes at the next turn of the loop, as its handler may still run.
  void Retire();

 private:
  static void Ready(void* timer);
  static std::int64_t Due(void* timer);
  // From the layer's wait, when the clock says a period has begun.
  void FireByClock();
  // From a toolkit loop's notifier, when the descriptor counts one.
  void FireByCount();
  // Fires for period `index` (counted from one) unless it was served already.
  void Fire(std::uint64_t index);
  void StandIn(UINT milliseconds, const char* failed);

  HWND m_window;
  UINT_PTR m_id;
  int m_fd;
  std::int64_t m_start = 0;     // CLOCK_MONOTONIC, ns: period n ends at m_start + n * m_period
  std::int64_t m_period = 0;    // ns
  std::uint64_t m_served = 0;   // the last period served
  std::uint64_t m_counted = 0;  // the periods the descriptor has counted in its reads
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<QTimer> m_standIn;  // only without a timerfd
};

}  // namespace pom::qt
