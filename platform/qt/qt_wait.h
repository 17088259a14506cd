// The wait of the layer's own modal loops: one poll over the layer's descriptors (the window
// timers, the creature's X connection) and the toolkit's (its wake-up, its socket notifiers, its
// timers). The layer's are served directly; the toolkit gets a pass only when one of its own is
// ready, so a free tick costs one wake-up, the timer's read and the tick itself. Loops the toolkit
// opens (menus, boxes, the file dialog) serve the same descriptors through socket notifiers that
// their owners keep beside. Provides: nesting at any depth, the toolkit's deferred deletions as in
// its own loops, the end of every loop when the display is lost. Leaves out: a toolkit dispatcher
// other than its plain Unix one, a toolkit of another version than the one built against, and
// any toolkit when POM_TOOLKIT_LOOP is set (not empty, not 0); the caller then runs the
// toolkit's own loop.
#pragma once

namespace pom::qt {

class QtWait {
 public:
  using Ready = void (*)(void* context);
  // A descriptor of the layer, served when it can be read; `first` puts it before those watched
  // already, for news that the others' handlers should find in hand.
  static void Watch(int fd, Ready ready, void* context, bool first = false);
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
