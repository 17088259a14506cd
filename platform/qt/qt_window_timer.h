// A window timer on the real backend: a periodic timerfd, which the toolkit's loops serve by a
// socket notifier, while the layer's own wait keeps the same schedule by the clock and serves the
// periods itself, without reading the descriptor. The toolkit never fires one of its own timers
// again while that timer's handler runs, so a dialog opened inside a tick would get no ticks; a
// socket notifier is served by every event loop, nested ones inside its own handler included.
// Provides:
// - the period, stopping, restarting;
// - WM_TIMER at any depth of nested loops, each period served once, by whichever loop comes
//   first (periods are counted from one start, by the clock in the wait and by the descriptor's
//   count in the toolkit's loops); expirations missed meanwhile come as one tick, as the platform
//   coalesces timer messages;
// - asleep while its window is hidden (a tick there has nothing to show, and a handler that looks
//   at the wall clock finds something new only when its whole second changes or it is set): a
//   real-time timerfd wakes it on the first period at or after the next whole second, and at
//   once when the clock is set; then, before any other message reaches a window, every period
//   gone by is delivered in order, none coalesced, each tick reading the wall clock as it stood
//   when its period ended (wall_clock.h), the newest reading the clock itself; after a set, the
//   ticks of the periods before it read the clock from before it, and the first period after it
//   comes on time. So a hidden window's ticks see what they would have seen on time, at about one
//   wake-up a second;
// - where the system gives no timerfd, the toolkit's own timer in its place, told once on the
//   standard error: ticks go on, only not inside a loop opened from a tick, and not asleep.
// Leaves out: timers faster than a millisecond.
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
  // The window was hidden or shown.
  void WindowShown(bool shown);
  // Delivers the periods gone by while the window was hidden, unless one of its ticks runs now.
  void DeliverLate();

 private:
  static void Ready(void* timer);
  static std::int64_t Due(void* timer);
  static void WallReady(void* timer);
  static void ClockMoved(void* timer);
  // From the layer's wait, when the clock says a period has begun.
  void FireByClock();
  // From a toolkit loop's notifier, when the descriptor counts one.
  void FireByCount();
  // Fires for period `index` (counted from one) unless it was served already.
  void Fire(std::uint64_t index);
  // The word to the window's realisation that a tick comes, then the tick to the window.
  void Deliver();
  void StandIn(UINT milliseconds, const char* failed);
  // The periods that have ended by now.
  std::uint64_t Ended() const;
  void Sleep();
  void Wake();
  // From the real-time descriptor: a wake-up of the sleep, or a set of the clock.
  void Woken();
  // Delivers the periods up to `last`, the newest reading the clock itself when `lastReadsNow`.
  void DeliverUpTo(std::uint64_t last, bool lastReadsNow);
  // Notes the wall clock against the monotonic one, to tell what it read at a period's end.
  void NoteClocks();
  // What the clock noted last tells of the wall clock at the end of period `index`.
  std::int64_t WallAtEndOf(std::uint64_t index) const;
  // Wakes the sleep at the end of the first period that ends at or after the next whole second.
  bool WakeAtNextSecond();
  bool WakeAtEndOf(std::uint64_t index);

  HWND m_window;
  UINT_PTR m_id;
  int m_fd;
  std::int64_t m_start = 0;     // CLOCK_MONOTONIC, ns: period n ends at m_start + n * m_period
  std::int64_t m_period = 0;    // ns
  std::uint64_t m_served = 0;   // the last period served
  std::uint64_t m_counted = 0;  // the periods the descriptor has counted in its reads
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<QTimer> m_standIn;  // only without a timerfd
  // Asleep: m_fd is disarmed, m_wallFd (CLOCK_REALTIME, told of sets) wakes the timer.
  bool m_asleep = false;
  int m_wallFd = -1;
  std::unique_ptr<QSocketNotifier> m_wallNotifier;
  bool m_clockMoved = false;     // the wall clock's shift moved since the last wake-up
  int m_delivering = 0;          // late ticks running
  std::int64_t m_notedWall = 0;  // the wall clock read at m_notedMono
  std::int64_t m_notedMono = 0;
};

}  // namespace pom::qt
