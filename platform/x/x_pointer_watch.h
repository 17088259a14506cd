// Where the pointer is, without a round trip to the X server on every tick while it rests. While
// it moves, every question goes to the server; once a few answers in a row found it in the same
// place, physical motion anywhere on the screen is watched for instead, as the input extension's
// raw events on a connection of their own, read only when that connection has something to read
// (a descriptor of the loop the program's connections run in), so that a tick at
// rest costs no read; the first motion ends the watch, so that a moving pointer costs the
// server no raw events on top of the questions. A warp onto or off the program's windows comes
// as their own pointer events, which hand their position over. An answer older than a second is
// asked again, for warps between other programs' windows. Provides: the position in screen
// pixels. Leaves out: nothing visible; without the extension every question goes to the server.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/x/x_event_loop.h"

namespace pom::x {

class XPointerWatch {
 public:
  XPointerWatch(xcb_window_t root, XEventLoop& loop);
  ~XPointerWatch();
  XPointerWatch(const XPointerWatch&) = delete;
  XPointerWatch& operator=(const XPointerWatch&) = delete;

  // The kept position, when the pointer cannot have moved since it was learnt.
  bool Known(int* x, int* y);
  // A position just learnt from an event.
  void Learn(int x, int y);
  // A position the server just gave in answer to a question.
  void Answered(int x, int y);
  // Motion is watched only while a window that needs the pointer is shown, so that raw events
  // do not pile up unread while none is.
  void Watch(bool on);

 private:
  bool Connect();
  void Disconnect();
  bool Listen(bool on);
  static void Ready(void* watch);
  // Reads what the raw connection holds: from the socket, or only what libxcb has queued.
  void Read(bool socket);

  xcb_window_t m_root;
  XEventLoop& m_loop;
  xcb_connection_t* m_raw = nullptr;
  bool m_failed = false;
  bool m_watching = false;
  bool m_listening = false;
  bool m_known = false;
  int m_x = 0;
  int m_y = 0;
  std::int64_t m_learntAt = 0;
  // Answers in a row at the same place as the one before.
  int m_same = 0;
  bool m_answered = false;
  int m_answerX = 0;
  int m_answerY = 0;
};

}  // namespace pom::x
