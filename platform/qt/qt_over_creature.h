// Keeps a toolkit window (a dialog, a box, a menu) over the creature's own X window while it
// lives, by telling the creature's side of it. Provides: the stacking order without a window
// manager, and with one the same keep-above state as the creature's (made before the window maps),
// under which the manager keeps the owned window above its owner itself.
#pragma once

#include <xcb/xcb.h>

class QWidget;

namespace pom::qt {

class QtOverCreature {
 public:
  explicit QtOverCreature(QWidget* widget);
  ~QtOverCreature();
  QtOverCreature(const QtOverCreature&) = delete;
  QtOverCreature& operator=(const QtOverCreature&) = delete;

 private:
  xcb_window_t m_id;
};

}  // namespace pom::qt
