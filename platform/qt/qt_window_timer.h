// A window timer on the real backend: a periodic timerfd, served by the layer's own wait and, in
// the toolkit's loops, by a socket notifier. The
// toolkit never fires one of its own timers again while that timer's handler runs, so a dialog
// opened inside a tick would get no ticks; a socket notifier is served by every event loop,
// nested ones inside its own handler included, so WM_TIMER keeps coming at any depth. Expirations
// missed meanwhile come as one tick, as the platform coalesces timer messages. Where the system
// gives no timerfd, the toolkit's own timer stands in, said once on the standard error: ticks go
// on, only not inside a loop opened from a tick. Provides: the period, stopping, restarting.
// Leaves out: timers faster than a millisecond.
#pragma once

#include <QObject>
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
  void Fire();
  void StandIn(UINT milliseconds, const char* failed);

  HWND m_window;
  UINT_PTR m_id;
  int m_fd;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<QTimer> m_standIn;  // only without a timerfd
};

}  // namespace pom::qt
