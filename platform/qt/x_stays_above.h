// Keeps a toolkit window (a dialog, a box, a menu) above the creature's own X window while it
// lives, by telling the direct connection about it. Provides: the stacking order without a window
// manager, and with one the same keep-above state as the creature's (made before the window maps),
// under which the manager keeps the owned window above its owner itself.
#pragma once

#include <xcb/xcb.h>

#include <functional>

class QWidget;

namespace pom::qt {

// While it lives, the widget's window stays above the lean windows when they are raised.
class XStaysAbove {
 public:
  explicit XStaysAbove(QWidget* widget);
  ~XStaysAbove();
  XStaysAbove(const XStaysAbove&) = delete;
  XStaysAbove& operator=(const XStaysAbove&) = delete;

  // How many of those windows a window manager manages (dialogs, boxes; not menus).
  static int ManagedShown();
  // The newest of those, or none.
  static xcb_window_t NewestManaged();
  // Calls `changed` each time that number changes, until unwatched by the same key.
  static void Watch(const void* key, std::function<void()> changed);
  static void Unwatch(const void* key);

 private:
  xcb_window_t m_id;
  bool m_managed;
};

}  // namespace pom::qt
