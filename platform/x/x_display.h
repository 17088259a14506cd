// The program's own connection to the X server, beside the toolkit's, on which the creature's
// window is drawn. Provides: the connection opened on first use when the toolkit is on X too (it
// then gives the loop to run in) and the screen takes 32-bit RGB pixels, atoms, whether a window
// manager runs, the monitors (told to every window as they change), the pointer (asked for only
// when it may have moved), the hints the window manager supports, the keyboard mapping, and the
// reading of events, each handed to its window as the socket wakes. A server that goes away is
// told and ends every loop.
// Leaves out: drawing and window state (x_image_window), the program's windows over the
// creature's (x_over_creature), and every window the toolkit draws.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/x/x_atoms.h"
#include "platform/x/x_event_loop.h"
#include "platform/x/x_event_target.h"
#include "platform/x/x_monitors.h"
#include "platform/x/x_pointer_watch.h"

namespace pom::x {

// The direct connection to the X server, opened on first use and shared.
class XDisplay {
 public:
  // The loop the connection is to run in, given by the toolkit's side when the toolkit is on X
  // too, so that everything shares one screen; without one no connection is opened.
  static void RunIn(XEventLoop* loop);
  // The connection, or null when there is no loop, the display cannot be reached or it draws in
  // an unknown format.
  static XDisplay* Get();
  static XDisplay* Existing();
  // The X server went away while the program ran.
  static bool Lost();
  // The same, the server asked once more: the toolkit may end the loops on its own connection's
  // loss (Qt 6.11 quits the application, where earlier releases ended the process) before this
  // connection's loss was read.
  static bool GoneByNow();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  xcb_connection_t* Connection() const { return m_connection; }
  xcb_screen_t* Screen() const { return m_screen; }
  xcb_atom_t Atom(const char* name) { return m_atoms(name); }
  XAtoms& Atoms() { return m_atoms; }
  bool WindowManager();
  // Whether the running window manager lists the hint (an atom's name) in _NET_SUPPORTED.
  bool Supports(const char* hint);
  // The pointer in program pixels: a round trip only when it may have moved, or always when now.
  POINT QueryPointer(bool now = false);
  // The monitors in program pixels, the primary one first.
  std::vector<RECT> Monitors() const;
  // Where the server has the window's origin on the screen, in screen pixels; false when it
  // cannot tell (the window is gone). A round trip.
  bool WindowOrigin(xcb_window_t id, POINT* at);
  // A shown window of this connection needs the pointer watched; hidden ones do not.
  void CountShown(int delta);
  void Register(xcb_window_t id, XEventTarget* window) { m_windows[id] = window; }
  void Unregister(xcb_window_t id) { m_windows.erase(id); }
  // Keysym of a key code, from the keyboard mapping taken once.
  xcb_keysym_t Keysym(xcb_keycode_t code);
  void Flush() { xcb_flush(m_connection); }
  // Screen pixels per program pixel.
  int Scale() const { return m_scale; }

 private:
  XDisplay(xcb_connection_t* connection, xcb_screen_t* screen, XEventLoop& loop);
  static void Ready(void* display);
  static void BeforeSleep(void* display);
  void Drain();
  void DrainQueued();
  void DrainWith(xcb_generic_event_t* (*next)(xcb_connection_t*));
  void LoadKeyboard();

  xcb_connection_t* m_connection;
  xcb_screen_t* m_screen;
  XEventLoop& m_loop;
  XPointerWatch m_pointer;
  XMonitors m_monitors;
  int m_shown = 0;
  std::map<xcb_window_t, XEventTarget*> m_windows;
  XAtoms m_atoms;
  int m_windowManager = -1;
  std::vector<xcb_atom_t> m_supported;
  bool m_supportedRead = false;
  int m_scale;
  xcb_keycode_t m_minKeycode = 0;
  int m_keysymsPerKeycode = 0;
  std::vector<xcb_keysym_t> m_keysyms;
};

}  // namespace pom::x
