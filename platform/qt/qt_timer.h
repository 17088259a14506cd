// A window timer on the real backend: a periodic timerfd, served by the layer's own wait and, in
// the toolkit's loops, by a socket notifier. The
// toolkit never fires one of its own timers again while that timer's handler runs, so a dialog
// opened inside a tick would get no ticks; a socket notifier is served by every event loop,
// nested ones inside its own handler included, so WM_TIMER keeps coming at any depth. Expirations
// missed meanwhile come as one tick, as the platform coalesces timer messages. Provides: the
// period, stopping, restarting. Leaves out: timers faster than a millisecond.
#pragma once

#include <QObject>
#include <memory>

#include "platform/types.h"

class QSocketNotifier;

namespace pom::qt {

class WindowTimer : public QObject {
 public:
  // False from Valid() when the system gives no timer.
  WindowTimer(HWND window, UINT_PTR id, UINT milliseconds);
  ~WindowTimer() override;
  bool Valid() const { return m_fd >= 0; }
  HWND Window() const { return m_window; }
  UINT_PTR Id() const { return m_id; }
  // Fires no more; the object goes at the next turn of the loop, as its handler may still run.
  void Retire();

 private:
  static void Ready(void* timer);
  void Fire();

  HWND m_window;
  UINT_PTR m_id;
  int m_fd;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace pom::qt
