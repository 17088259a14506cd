// The program's own windows kept over the creature's X window (its dialogs, boxes and menus), as
// the toolkit's side tells of them. Provides: how many of them a window manager manages and the
// newest of those, the lowest of all, and a call to each watcher when they come and go.
// Leaves out: the stacking itself, which the creature's window does as it is raised.
#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace pom::x {

class XOverCreature {
 public:
  // A window of the program's that is to stay over the creature's while it lives; `managed` when
  // a window manager manages it (dialogs, boxes; not menus).
  static void Add(xcb_window_t id, bool managed);
  static void Remove(xcb_window_t id);
  static int ManagedShown();
  // The newest managed one, or none.
  static xcb_window_t NewestManaged();
  // The oldest of them all, the one the creature goes just under; none when there is none.
  static xcb_window_t Lowest();
  // Calls `changed` each time the number of managed ones changes, until unwatched by the key.
  static void Watch(const void* key, std::function<void()> changed);
  static void Unwatch(const void* key);
};

}  // namespace pom::x
