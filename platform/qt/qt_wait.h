// The wait of the layer's own modal loops: one poll over the layer's descriptors (the creature's
// X connection, the raw pointer motion) and the toolkit's (its wake-up, its socket notifiers),
// until the nearer of the layer's window timers and the toolkit's timers is due. The layer's are
// served directly; the toolkit gets a pass only when one of its own is ready, so a free tick
// costs one wake-up and the tick itself. Loops the toolkit opens (menus, boxes, the file dialog)
// serve the same descriptors through socket notifiers that their owners keep beside.
// Provides:
// - nesting at any depth;
// - the toolkit's deferred deletions as in its own loops;
// - the end of every loop when the display is lost.
// Leaves out, and the caller then runs the toolkit's own loop:
// - a toolkit dispatcher other than its plain Unix one;
// - a toolkit of another version than the one built against (qt_private.h);
// - any toolkit when POM_TOOLKIT_LOOP is set (not empty, not 0).
#pragma once

#include <cstdint>

namespace pom::qt {

class QtWait {
 public:
  using Ready = void (*)(void* context);
  // A descriptor of the layer, served when it can be read; `first` puts it before those watched
  // already, for news that the others' handlers should find in hand.
  static void Watch(int fd, Ready ready, void* context, bool first = false);
  // A timer of the layer, served when the time it gives (CLOCK_MONOTONIC, nanoseconds) has come:
  // the wait sleeps until then itself, so that its ticks cost no read of `fd`, the timer's
  // descriptor, which it leaves to the toolkit's loops.
  using Due = std::int64_t (*)(void* context);
  static void WatchTimer(int fd, Due due, Ready ready, void* context);
  // Now on the clock a Due is told on.
  static std::int64_t Now();
  static void Unwatch(int fd);
  // Serves everything until *ended; false when the toolkit's dispatcher cannot be shared or the
  // wait failed (told), and the caller is to run the toolkit's own loop.
  static bool Run(const bool& ended);
  // Runs a source's handler, from this wait (direct) or from a toolkit loop's notifier.
  static void Serve(bool direct, Ready ready, void* context);
  // Whether the innermost handler running was served by this wait rather than by the toolkit:
  // input the toolkit delivered may follow pointer moves the layer's own events never saw.
  static bool Direct();
};

}  // namespace pom::qt
