// A top-level window drawn straight on X11 through its own xcb connection, for a frameless
// window whose contents are only images (the creature). The 10 ms tick moves it: a pointer query
// and one configure request, with no toolkit machinery and no events coming back while no window
// manager is there. Provides: exact positions, the shape from row spans, the images as the
// window's background (the server repaints it), pointer, button and Return/Escape input handed to
// the portable input rules, the close request, a taskbar entry while mapped, raising without the
// focus (window managers are told never to hand it the keyboard; it takes the keyboard itself
// when clicked) and, without a window manager, below the program's own dialogs, boxes and menus.
// Leaves out: controls other than images (such windows go to the Qt path), and painting by the
// program: the server paints the background, so no WM_PAINT is sent.
#pragma once

#include <xcb/xcb.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>

#include "platform/display_scale.h"
#include "platform/geometry.h"
#include "platform/qt/qt_peer.h"
#include "platform/qt/qt_pointer_watch.h"

class QSocketNotifier;
class QWidget;

namespace pom::qt {

class LeanWindow;

// The direct connection to the X server, opened on first use and shared.
class LeanDisplay : public QObject {
 public:
  // The connection, or null when the display cannot be reached or draws in an unknown format.
  static LeanDisplay* Get();
  static LeanDisplay* Existing();
  // The X server went away while the program ran.
  static bool Lost();
  ~LeanDisplay() override;

  xcb_connection_t* Connection() const { return m_connection; }
  xcb_screen_t* Screen() const { return m_screen; }
  xcb_atom_t Atom(const char* name);
  bool WindowManager();
  // The pointer in program pixels: a round trip only when it may have moved.
  POINT QueryPointer();
  // A shown lean window needs the pointer watched; hidden ones do not.
  void CountShown(int delta);
  void Register(xcb_window_t id, LeanWindow* window) { m_windows[id] = window; }
  void Unregister(xcb_window_t id) { m_windows.erase(id); }
  // Keysym of a key code, from the keyboard mapping taken once.
  xcb_keysym_t Keysym(xcb_keycode_t code);
  void Flush() { xcb_flush(m_connection); }
  // Screen pixels per program pixel.
  int Scale() const { return m_scale; }
  // The program's other top-level windows (dialogs, boxes, menus) stay above the lean ones:
  // they are all owned by the creature or by its dialogs.
  void KeepAbove(xcb_window_t id) { m_above.push_back(id); }
  void Release(xcb_window_t id);
  xcb_window_t LowestAbove() const { return m_above.empty() ? XCB_NONE : m_above.front(); }

 private:
  LeanDisplay(xcb_connection_t* connection, xcb_screen_t* screen);
  static void Ready(void* display);
  void Drain();
  void DrainQueued();
  void DrainWith(xcb_generic_event_t* (*next)(xcb_connection_t*));
  void LoadKeyboard();

  xcb_connection_t* m_connection;
  xcb_screen_t* m_screen;
  std::unique_ptr<QSocketNotifier> m_notifier;
  PointerWatch m_pointer;
  int m_shown = 0;
  std::map<xcb_window_t, LeanWindow*> m_windows;
  std::map<std::string, xcb_atom_t> m_atoms;
  std::vector<xcb_window_t> m_above;  // oldest first
  int m_windowManager = -1;
  int m_scale;
  xcb_keycode_t m_minKeycode = 0;
  int m_keysymsPerKeycode = 0;
  std::vector<xcb_keysym_t> m_keysyms;
};

// While it lives, the widget's window stays above the lean windows when they are raised.
class StaysAbove {
 public:
  explicit StaysAbove(QWidget* widget);
  ~StaysAbove();
  StaysAbove(const StaysAbove&) = delete;
  StaysAbove& operator=(const StaysAbove&) = delete;

 private:
  xcb_window_t m_id;
};

class LeanWindow : public Peer {
 public:
  // Whether a window can be drawn this way: frameless, with image controls only (hidden buttons
  // do not show anyway).
  static bool Suits(HWND top);
  // Realises the window; false when the direct connection is not to be had.
  static bool Create(HWND top);
  ~LeanWindow() override;

  void SyncGeometry(HWND w) override;
  void SyncVisible(HWND w) override;
  void SyncEnabled(HWND) override {}
  void SyncText(HWND w) override;
  void SyncCheck(HWND) override {}
  void SyncRegion() override;
  void SyncFocus(HWND) override {}
  void Raise() override;
  void Activate() override;
  bool IsIconic() override;
  QPainter* Painter() const override { return nullptr; }
  QWindow* TransientParent() override;

  void Handle(const xcb_generic_event_t* event);

 private:
  LeanWindow(HWND core, LeanDisplay* display, xcb_window_t id);
  void SetProperties();
  void UpdateBackground();
  void ConfigurePosition(bool raise);
  POINT Logical(int x, int y) const { return POINT{FloorDiv(x, m_scale), FloorDiv(y, m_scale)}; }

  HWND m_core;
  LeanDisplay* m_display;
  xcb_connection_t* m_c;
  xcb_window_t m_id;
  xcb_window_t m_parent;
  int m_scale;
  xcb_pixmap_t m_background = XCB_NONE;
  xcb_gcontext_t m_gc;
  bool m_mapped = false;
  bool m_everMapped = false;
  bool m_raisePending = false;
  POINT m_position{0, 0};  // screen pixels, as last asked for
  std::deque<POINT> m_requested;  // positions asked for whose echo has not come back yet
  std::map<HWND, QImage> m_images;
  std::unique_ptr<QWindow> m_foreign;
};

}  // namespace pom::qt
