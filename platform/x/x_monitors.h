// The monitors of the program's X screen, as RandR tells them on the program's own connection.
// Provides: each monitor's rectangle in screen pixels, cut to the screen; the primary one (RandR's
// primary, else the first, else the whole screen where RandR lists none or is too old); and the
// notifications that they or the screen changed (a screen change, a CRTC or output change, and the
// root window's own reconfiguration, which is all a monitor set by a client brings), after which
// they are read again. Leaves out: work areas (panels are the window manager's), rotation.
#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "platform/geometry.h"

namespace pom::x {

class XMonitors {
 public:
  // Reads the monitors and asks for their notifications on the connection.
  XMonitors(xcb_connection_t* c, xcb_window_t root);

  // Screen pixels; never empty.
  const std::vector<RECT>& All() const { return m_all; }
  const RECT& Primary() const { return m_primary; }
  // One of the connection's events: true when it told of a change that moved, added or took away
  // a monitor, which have then been read again.
  bool Handle(const xcb_generic_event_t* event);

 private:
  void Read();

  xcb_connection_t* m_c;
  xcb_window_t m_root;
  bool m_randr = false;   // the extension answers
  bool m_listed = false;  // and lists monitors (1.5 on)
  uint8_t m_firstEvent = 0;
  std::vector<RECT> m_all;
  RECT m_primary{};
};

// The monitors RandR lists, cut to the screen, those left empty dropped, the primary one first.
// The whole screen when none is left.
std::vector<RECT> DesktopMonitors(const std::vector<RECT>& listed, int primary, const RECT& screen);

}  // namespace pom::x
