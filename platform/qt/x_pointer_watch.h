// Where the pointer is, without a round trip to the X server on every tick. The server's answer
// is kept until the pointer may have moved: physical motion anywhere on the screen comes as the
// input extension's raw events on a connection of their own, read when the position is asked
// for, so that motion never wakes the program; a warp onto or off the program's windows comes
// there as their own pointer events, which hand their position over. An answer older than a
// second is asked again, for warps between other programs' windows. Provides: the position in
// screen pixels. Leaves out: nothing visible; without the extension every question goes to the
// server, as before.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace pom::qt {

class PointerWatch {
 public:
  explicit PointerWatch(xcb_window_t root) : m_root(root) {}
  ~PointerWatch();
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;

  // The kept position, when the pointer cannot have moved since it was learnt.
  bool Known(int* x, int* y);
  // A position just learnt from the server or from an event.
  void Learn(int x, int y);
  // Motion is watched only while a window that needs the pointer is shown, so that raw events
  // do not pile up unread while none is.
  void Watch(bool on);

 private:
  bool Connect();
  void Select(bool on);

  xcb_window_t m_root;
  xcb_connection_t* m_raw = nullptr;
  bool m_failed = false;
  bool m_watching = false;
  bool m_known = false;
  int m_x = 0;
  int m_y = 0;
  std::int64_t m_learntAt = 0;
};

}  // namespace pom::qt
