// The creature's window, drawn straight on X11 through the program's own connection
// (x_display): a frameless top-level window whose contents are only images. The 10 ms tick moves
// it with one configure request (the pointer is asked for only when it may have moved), with no
// toolkit machinery and no events coming back while no window manager is there. Provides: exact
// positions, a window that its ticks place mapped only once they have placed it, the shape from
// row spans, the images as the window's background (the server repaints it), pointer, button and
// Return/Escape input handed to the portable input rules, the close request, a taskbar entry
// while mapped, staying above other programs' windows without the focus (the window manager's
// keep-above state where it has one, else a raise; window managers are told never to hand it the
// keyboard; it takes the keyboard itself when clicked) and, without a window manager, below the
// program's own dialogs, boxes and menus. On XWayland: transparent pixels outside the shape, and,
// where the compositor refuses its moves but shows unmanaged windows where they are, a window it
// does not manage (no taskbar entry there). Under a manager that refuses its moves and that it
// may not leave, a move asked for twice a second and no raise, until the manager grants a move.
// Leaves out: controls other than images (such windows are the toolkit's), drawing the images
// (the toolkit's side does, through XPictures), and painting by the program: the server paints
// the background, so no WM_PAINT is sent.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "platform/display_scale.h"
#include "platform/geometry.h"
#include "platform/x/move_echoes.h"
#include "platform/x/x_event_target.h"
#include "platform/x/x_pictures.h"
#include "platform/window_core.h"

namespace pom::x {

class XDisplay;

class XImageWindow final : public XEventTarget {
 public:
  // Realises the window, showing what `pictures` draw; null when the direct connection is not to
  // be had.
  static std::unique_ptr<XImageWindow> Create(HWND top, XPictures& pictures);
  ~XImageWindow();
  XImageWindow(const XImageWindow&) = delete;
  XImageWindow& operator=(const XImageWindow&) = delete;

  xcb_window_t Id() const { return m_id; }
  void SyncGeometry(HWND w);
  void SyncVisible(HWND w);
  void SyncText(HWND w);
  void SyncRegion();
  // A tick of one of the window's timers is about to be handled.
  void TickStarts();
  void Raise();
  void Activate();
  bool HasKeyboard();
  bool IsIconic();

  void Handle(const xcb_generic_event_t* event) override;

 private:
  // A colour map is given with a window of 32-bit pixels with alpha.
  XImageWindow(HWND core, XDisplay* display, XPictures& pictures, xcb_window_t id, xcb_colormap_t colormap);
  void UpdateBackground();
  // The canvas with every pixel outside the window's region transparent.
  XPixels InsideRegion(const XPixels& canvas) const;
  // A window manager places the window and reads its hints.
  bool Managed() const;
  // The manager has refused the window's moves for a second, and the window may not leave it.
  bool RefusedForGood() const;
  // Takes the window from a manager that refuses its moves, where the compositor still shows it.
  void LeaveManager();
  void ConfigurePosition();
  void MapNow();
  POINT Logical(int x, int y) const { return POINT{FloorDiv(x, m_scale), FloorDiv(y, m_scale)}; }
  void OnMotion(const xcb_motion_notify_event_t* e);
  void OnButton(const xcb_button_press_event_t* e, bool pressed);
  void OnKey(const xcb_key_press_event_t* e);
  void OnConfigure(const xcb_configure_notify_event_t* e, bool sent);
  void OnClientMessage(const xcb_client_message_event_t* e);
  void OnProperty(const xcb_property_notify_event_t* e);
  // Asks the server where the window is, and whether the manager refuses its moves.
  void CheckPlace();
  // The server or the manager has the window at `at` (screen pixels): whether this tells that the
  // manager refuses the moves asked for. The one place that decides it.
  bool FoundAt(POINT at);
  // A dialog or box of the program's came or went.
  void OwnWindowsChanged();
  // Whether it stands out of sight for a dialog of the program's (unmanaged only).
  bool GiveWay();
  // At the end of a drag, where the server has the window, when the manager did not follow.
  void LearnDroppedPlace();
  // The window record follows the window to `at` (screen pixels).
  void Placed(POINT at);
  // The window manager keeps the window on top of other programs' windows (its keep-above
  // state), so it is never raised.
  bool OnTopByManager();

  HWND m_core;
  XDisplay* m_display;
  XPictures& m_pictures;
  xcb_connection_t* m_c;
  xcb_window_t m_id;
  xcb_window_t m_parent;
  int m_scale;
  xcb_pixmap_t m_background = XCB_NONE;
  xcb_gcontext_t m_gc;
  bool m_mapped = false;
  bool m_everMapped = false;
  bool m_showPending = false;      // shown, mapped once its ticks have placed it
  int m_ticksShown = 0;            // ticks begun since it was shown
  bool m_activatePending = false;  // to take the keyboard once mapped
  bool m_askedOnTop = false;       // the keep-above state asked for again since the last map
  bool m_onTopLater = false;       // mapped under a dialog of the program's: kept above once it goes
  POINT m_position{0, 0};          // screen pixels, as last asked for
  POINT m_seen{0, 0};              // screen pixels, as the server last had it
  bool m_refused = false;          // the manager refuses the window's moves without a word
  int m_refusedMoves = 0;          // moves in a row found refused
  std::chrono::steady_clock::time_point m_lastProbe{};  // the last move asked of a refusing manager
  xcb_colormap_t m_colormap;
  bool m_alpha;  // drawn with an alpha channel: transparent outside its region
  bool m_onXWayland;
  bool m_unmanaged = false;  // taken from a manager that refused its moves
  bool m_aside = false;      // shown, but unmapped while a dialog of the program's is (unmanaged only)
  int m_mayLeave = -1;       // whether the compositor shows it moving once unmanaged; -1 not known yet
  MoveEchoes m_moves;        // only heard of with a window manager
};

}  // namespace pom::x
