#include "platform/x/x_image_window.h"

#include <xcb/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/constants.h"
#include "platform/input.h"
#include "platform/x/x_display.h"
#include "platform/x/x_flags.h"
#include "platform/x/x_over_creature.h"
#include "platform/x/x_reply.h"
#include "platform/x/x_wayland_outputs.h"
#include "platform/x/x_window_hints.h"

namespace pom::x {

namespace {

constexpr xcb_keysym_t kKeyReturn = 0xff0d;
constexpr xcb_keysym_t kKeyKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kKeyEscape = 0xff1b;
// Moves without a report before the server is asked: a manager that honours them reports each
// within a tick or two.
constexpr std::size_t kSilentMoves = 4;
// Moves in a row found refused before the window leaves a compositor's management: a second of
// them, so that a manager that holds the window still for a moment (as KWin may when another
// window is activated) keeps managing it.
constexpr int kRefusedMovesBeforeLeaving = 25 * static_cast<int>(kSilentMoves);
// Under a manager that refuses every move and that the window may not leave (weston), a move is
// asked for this often, to find out when the manager moves windows again; every one it refuses
// costs the manager and the server as much as one it grants.
constexpr std::chrono::milliseconds kRefusedProbe{500};

// The server is XWayland: a Wayland compositor shows its windows, and some draw them without
// their shape. XWayland names itself by an extension from release 23.1 on, and by its outputs'
// names on every release, also to a program that did not get the compositor's socket.
bool OnXWayland(xcb_connection_t* c) {
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) return true;
  auto reply = Take(xcb_query_extension_reply(c, xcb_query_extension(c, 8, "XWAYLAND"), nullptr));
  return (reply && reply->present) || HasXWaylandOutputs(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
}

// A true-colour visual with an alpha channel in the top byte, or none.
xcb_visualid_t ArgbVisual(xcb_screen_t* screen) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
          v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff) {
        return v.data->visual_id;
      }
    }
  }
  return XCB_NONE;
}

// Weston's window manager shows an unmanaged window only where it was first mapped, and then
// at a place of its own: the one compositor under which leaving the manager hides the creature.
bool PlacesUnmanagedOnce(XDisplay& display) {
  xcb_connection_t* c = display.Connection();
  auto check = Take(xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, display.Screen()->root, display.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
      nullptr));
  if (!check || xcb_get_property_value_length(check.get()) < 4) return false;
  const xcb_window_t manager = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
  auto name = Take(xcb_get_property_reply(
      c, xcb_get_property(c, 0, manager, display.Atom("_NET_WM_NAME"), display.Atom("UTF8_STRING"), 0, 16), nullptr));
  if (!name) return false;
  const std::string_view text(static_cast<const char*>(xcb_get_property_value(name.get())),
                              static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
  return text.starts_with("Weston");
}

}  // namespace

std::unique_ptr<XImageWindow> XImageWindow::Create(HWND top, XPictures& pictures) {
  XDisplay* display = XDisplay::Get();
  if (!display) return nullptr;
  xcb_connection_t* c = display->Connection();
  xcb_screen_t* screen = display->Screen();
  const xcb_window_t id = xcb_generate_id(c);
  // No exposures: the server repaints the background itself, and a window swaying over another
  // would otherwise bring events every tick.
  // Crossings tell where a warped pointer went; they come only where the pointer crosses an edge.
  uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  // Without a window manager every position is exactly the one asked for, so nothing needs to
  // come back per move; with one, its placements must be heard.
  // The window manager may also drop the keep-above state.
  if (display->WindowManager()) events |= XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  const RECT& r = top->rect;
  const int k = display->Scale();
  const auto x = static_cast<int16_t>(r.left * k);
  const auto y = static_cast<int16_t>(r.top * k);
  const auto width = static_cast<uint16_t>((r.right - r.left) * k);
  const auto height = static_cast<uint16_t>((r.bottom - r.top) * k);
  // Compositors that show XWayland's windows draw a shaped window as its whole rectangle, so
  // there the pixels outside the shape are transparent as well.
  const xcb_visualid_t argb = OnXWayland(c) ? ArgbVisual(screen) : XCB_NONE;
  xcb_colormap_t colormap = XCB_NONE;
  if (argb != XCB_NONE) {
    colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, argb);
    const uint32_t values[] = {0, 0, XCB_GRAVITY_NORTH_WEST, events, colormap};
    xcb_create_window(
        c, 32, id, screen->root, x, y, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
  } else {
    const uint32_t values[] = {screen->white_pixel, XCB_GRAVITY_NORTH_WEST, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, x, y, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
  }
  return std::unique_ptr<XImageWindow>(new XImageWindow(top, display, pictures, id, colormap));
}

XImageWindow::XImageWindow(HWND core, XDisplay* display, XPictures& pictures, xcb_window_t id, xcb_colormap_t colormap)
    : m_core(core),
      m_display(display),
      m_pictures(pictures),
      m_c(display->Connection()),
      m_id(id),
      m_parent(display->Screen()->root),
      m_scale(display->Scale()),
      m_colormap(colormap),
      m_alpha(colormap != XCB_NONE),
      m_onXWayland(OnXWayland(display->Connection())) {
  m_gc = xcb_generate_id(m_c);
  xcb_create_gc(m_c, m_gc, m_id, 0, nullptr);
  m_position = POINT{core->rect.left * m_scale, core->rect.top * m_scale};
  m_seen = m_position;
  display->Register(m_id, this);
  // Told as the program's dialogs and boxes come and go.
  XOverCreature::Watch(this, [this] { OwnWindowsChanged(); });
  SetWindowHints(*m_display, m_id, m_core, m_position, m_scale, m_pictures.Icon());
  UpdateBackground();
  m_display->Flush();
}

XImageWindow::~XImageWindow() {
  XOverCreature::Unwatch(this);
  m_display->Unregister(m_id);
  if (m_mapped) m_display->CountShown(-1);
  if (m_background != XCB_NONE) xcb_free_pixmap(m_c, m_background);
  xcb_free_gc(m_c, m_gc);
  xcb_destroy_window(m_c, m_id);
  // Freed only with the window: a freed colour map leaves its windows with none, and a window
  // manager then cannot frame a window of another depth than the root's.
  if (m_colormap != XCB_NONE) xcb_free_colormap(m_c, m_colormap);
  m_display->Flush();
}

void XImageWindow::UpdateBackground() {
  XPixels canvas = m_pictures.Canvas(m_scale, m_alpha);
  const int width = canvas.width;
  const int height = canvas.height;
  if (width <= 0 || height <= 0) return;
  if (m_alpha && m_core->hasRegion) canvas = InsideRegion(canvas);
  const uint8_t depth = m_alpha ? 32 : m_display->Screen()->root_depth;
  const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
  xcb_create_pixmap(m_c, depth, pixmap, m_id, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  // Sent in bands that fit the server's request size.
  const uint32_t maxBytes = xcb_get_maximum_request_length(m_c) * 4 - 64;
  const auto bytesPerLine = static_cast<uint32_t>(width) * 4;
  const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / bytesPerLine));
  for (int y = 0; y < height; y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, height - y);
    xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth,
                  bytesPerLine * static_cast<uint32_t>(rows),
                  reinterpret_cast<const uint8_t*>(canvas.argb.data() + static_cast<std::size_t>(y) * width));
  }
  xcb_change_window_attributes(m_c, m_id, XCB_CW_BACK_PIXMAP, &pixmap);
  if (m_background != XCB_NONE) xcb_free_pixmap(m_c, m_background);
  m_background = pixmap;
  xcb_clear_area(m_c, 0, m_id, 0, 0, 0, 0);
}

XPixels XImageWindow::InsideRegion(const XPixels& canvas) const {
  XPixels out{canvas.width, canvas.height, std::vector<uint32_t>(canvas.argb.size(), 0)};
  const int k = m_scale;
  for (const Span& s : m_core->region) {
    for (int row = s.y * k; row < (s.y + 1) * k && row < out.height; ++row) {
      const int x0 = std::clamp(s.x0 * k, 0, out.width);
      const int x1 = std::clamp(s.x1 * k, x0, out.width);
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(out.width);
      std::copy(canvas.argb.begin() + static_cast<std::ptrdiff_t>(at + x0),
                canvas.argb.begin() + static_cast<std::ptrdiff_t>(at + x1),
                out.argb.begin() + static_cast<std::ptrdiff_t>(at + x0));
    }
  }
  return out;
}

bool XImageWindow::Managed() const { return !m_unmanaged && m_display->WindowManager(); }

bool XImageWindow::RefusedForGood() const {
  // A second of refusals in a row: KWin may hold a window still for a moment.
  return m_refused && m_refusedMoves >= kRefusedMovesBeforeLeaving && !(m_onXWayland && m_mayLeave != 0);
}

void XImageWindow::LeaveManager() {
  // A Wayland compositor places the windows it manages itself, but shows XWayland's unmanaged
  // ones where they are, as it does menus: the creature is one of those there. It keeps its
  // place, and stays in front by raising itself as without a window manager.
  m_unmanaged = true;
  m_refused = false;
  xcb_unmap_window(m_c, m_id);
  const uint32_t attributes[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
                                        XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW};
  xcb_change_window_attributes(m_c, m_id, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, attributes);
  // Out of the manager's frame, if it made one.
  const xcb_window_t root = m_display->Screen()->root;
  if (m_parent != root) {
    xcb_reparent_window(m_c, m_id, root, static_cast<int16_t>(m_seen.x), static_cast<int16_t>(m_seen.y));
    m_parent = root;
  }
  m_position = m_seen;
  // Its own size again: a manager may have widened it to its least width.
  const RECT& r = m_core->rect;
  const uint32_t values[] = {static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y),
                             static_cast<uint32_t>((r.right - r.left) * m_scale),
                             static_cast<uint32_t>((r.bottom - r.top) * m_scale), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(m_c, m_id,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  xcb_map_window(m_c, m_id);
  m_display->Flush();
  Placed(m_position);
  GiveWay();
}

void XImageWindow::ConfigurePosition() {
  // Only a window manager sends positions back, so only then are they matched with requests.
  const bool managed = Managed();
  if (managed && RefusedForGood()) {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastProbe < kRefusedProbe) {
      Placed(m_seen);
      return;
    }
    m_lastProbe = now;
  }
  if (managed) m_moves.Asked(m_position);
  const RECT& r = m_core->rect;
  const uint32_t sized[] = {static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y),
                            static_cast<uint32_t>((r.right - r.left) * m_scale),
                            static_cast<uint32_t>((r.bottom - r.top) * m_scale)};
  uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
  // Taken from its manager, it still gets the manager's late answers to requests made before,
  // which may widen it again: each move says its size too.
  if (m_unmanaged) mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
  xcb_configure_window(m_c, m_id, mask, sized);
  m_display->Flush();
  if (!managed || !m_mapped) return;
  // Some managers (XWayland's under weston, and under sway before wlroots 0.18) refuse a window's
  // own moves without a word: after a run of moves with no report the server is asked where the
  // window is.
  if (m_moves.Unanswered() >= kSilentMoves) {
    // Input read while waiting for the answer finds the window where it was last seen.
    Placed(m_seen);
    CheckPlace();
    if (!m_refused) Placed(m_position);
  }
  // Refusals are heard of either way: by asking, or from a manager that answers each move with
  // the place it keeps the window at (sway from wlroots 0.18 on).
  const bool leave = m_refused && m_onXWayland && m_refusedMoves >= kRefusedMovesBeforeLeaving;
  if (leave && m_mayLeave < 0) m_mayLeave = PlacesUnmanagedOnce(*m_display) ? 0 : 1;
  if (leave && m_mayLeave == 1) {
    LeaveManager();
    return;
  }
  // While the moves are refused, the window stays where the user sees it.
  if (m_refused) Placed(m_seen);
}

void XImageWindow::CheckPlace() {
  POINT at;
  if (m_display->WindowOrigin(m_id, &at)) FoundAt(at);
}

bool XImageWindow::FoundAt(POINT at) {
  const bool stayed = at.x == m_seen.x && at.y == m_seen.y;
  m_seen = at;
  // Not a place asked for: the manager put the window there or kept it there, until it reports
  // one of ours. The moves it overtook were refused.
  const int awaited = static_cast<int>(m_moves.Unanswered());
  const bool echo = m_moves.IsEcho(at);
  // A move asked back to where the window was gets that answer from a manager that keeps it
  // there as well: it tells nothing.
  if (echo && stayed) return false;
  m_refused = !echo;
  m_refusedMoves = m_refused ? m_refusedMoves + awaited : 0;
  return m_refused;
}

void XImageWindow::LearnDroppedPlace() {
  POINT at;
  if (!m_display->WindowOrigin(m_id, &at)) return;
  // At a place asked for, the manager follows the drag and grants what is still on its way.
  if (m_moves.WasAsked(at)) return;
  m_seen = at;
  m_position = at;
  Placed(at);
}

void XImageWindow::Placed(POINT at) {
  const POINT logical = Logical(at.x, at.y);
  const int w = m_core->rect.right - m_core->rect.left;
  const int h = m_core->rect.bottom - m_core->rect.top;
  input::WindowPlaced(m_core, RECT{logical.x, logical.y, logical.x + w, logical.y + h});
}

void XImageWindow::SyncGeometry(HWND w) {
  if (w != m_core) {
    UpdateBackground();
    m_display->Flush();
    return;
  }
  const RECT& r = m_core->rect;
  const POINT device{r.left * m_scale, r.top * m_scale};
  if (device.x == m_position.x && device.y == m_position.y) {
    if (m_refused) Placed(m_seen);
  } else {
    m_position = device;
    ConfigurePosition();
  }
  if (m_showPending) MapNow();
}

void XImageWindow::SyncVisible(HWND w) {
  if (w != m_core) {
    UpdateBackground();
    m_display->Flush();
    return;
  }
  if (w->visible && !m_mapped) {
    if (m_showPending) return;
    // Placed by its ticks, the window first appears where they put it, not for a frame where it
    // was (the desktop's corner at the start).
    if (!m_core->timers.empty()) {
      m_showPending = true;
      m_ticksShown = 0;
      return;
    }
    MapNow();
  } else if (!w->visible && m_showPending) {
    m_showPending = false;
    m_activatePending = false;
  } else if (!w->visible && m_mapped) {
    xcb_unmap_window(m_c, m_id);
    m_aside = false;
    m_display->CountShown(-1);
    // Withdrawn, as a window manager expects to be told.
    xcb_unmap_notify_event_t notify{};
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = m_display->Screen()->root;
    notify.window = m_id;
    xcb_send_event(m_c, 0, m_display->Screen()->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&notify));
    m_mapped = false;
  }
  m_display->Flush();
}

void XImageWindow::MapNow() {
  m_showPending = false;
  // Shown again later (the countdown's end, Show), it must not take the keyboard from the
  // program the user is typing in: a user time of 0 tells the window manager so.
  if (m_everMapped) {
    const uint32_t never = 0;
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, m_display->Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32,
                        1, &never);
  }
  m_everMapped = true;
  // A window manager forgets a withdrawn window's states. Shown again while a dialog or box of the
  // program's is open (Show, the countdown's end), it stays under that one: a manager puts a
  // window it maps on top of its layer, and the keep-above state waits until they have gone.
  m_onTopLater = Managed() && XOverCreature::ManagedShown() > 0;
  if (!m_onTopLater) HoldOnTop(*m_display, m_id);
  SkipPager(*m_display, m_id);
  m_askedOnTop = false;
  // The window manager places a window by the hints it finds when it is mapped.
  const uint32_t values[] = {static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y)};
  xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  m_aside = m_unmanaged && XOverCreature::ManagedShown() > 0;
  // Shown again while a dialog or box of the program's is open, it comes up under that one, as
  // its ticks keep it: a manager puts a window it maps on top of its layer, and so does the
  // server without one.
  // Without one, it goes just under them itself, as its raises keep it.
  if (const xcb_window_t lowest = XOverCreature::Lowest(); lowest != XCB_NONE && !Managed()) {
    const uint32_t below[] = {lowest, XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below);
  }
  if (!m_aside) xcb_map_window(m_c, m_id);
  // Then the one of them the user is in comes to the front again (openbox and xfwm4 turn any
  // restack of it or of the creature away, and keep a dialog whose owner was hidden when it
  // opened under its owner); it has the keyboard anyway.
  if (m_onTopLater) ActivateAsPager(*m_display, XOverCreature::NewestManaged());
  m_mapped = true;
  m_display->CountShown(1);
  // Unless a dialog of the program's has come up since and has the keyboard.
  if (m_activatePending && XOverCreature::ManagedShown() == 0) Activate();
  m_activatePending = false;
  m_display->Flush();
}

void XImageWindow::TickStarts() {
  // A whole tick went by with the window shown and not moved (or it opened a dialog, in which
  // this tick comes): it stays where it is.
  if (m_showPending && ++m_ticksShown >= 2) MapNow();
}

void XImageWindow::SyncText(HWND w) {
  if (w == m_core) SetWindowName(*m_display, m_id, w->text);
}

void XImageWindow::SyncRegion() {
  if (m_alpha) UpdateBackground();
  std::vector<xcb_rectangle_t> rects;
  for (const Span& s : m_core->region) {
    rects.push_back(xcb_rectangle_t{static_cast<int16_t>(s.x0 * m_scale), static_cast<int16_t>(s.y * m_scale),
                                    static_cast<uint16_t>((s.x1 - s.x0) * m_scale), static_cast<uint16_t>(m_scale)});
  }
  if (m_core->hasRegion) {
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, m_id, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  } else {
    xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_id, 0, 0, XCB_NONE);
  }
  m_display->Flush();
}

bool XImageWindow::OnTopByManager() {
  return Managed() && m_display->Supports("_NET_WM_STATE") && m_display->Supports("_NET_WM_STATE_ABOVE");
}

void XImageWindow::OwnWindowsChanged() {
  if (m_unmanaged) {
    if (m_mapped) GiveWay();
    return;
  }
  // The last of them has gone: the manager keeps it above other programs' windows again.
  if (!m_onTopLater || XOverCreature::ManagedShown() > 0) return;
  m_onTopLater = false;
  if (m_mapped && OnTopByManager()) {
    AskOnTop(*m_display, m_id);
    m_display->Flush();
  }
}

bool XImageWindow::GiveWay() {
  // Out of its manager the creature is drawn above every managed window, the program's own
  // dialogs and boxes too (sway draws unmanaged windows over all others), so it would cover them:
  // it steps out of sight while one is shown. Its menus are unmanaged and stay above it. Told by
  // the dialogs as they come and go: the tick does not raise it while one is open.
  const bool aside = XOverCreature::ManagedShown() > 0;
  if (aside == m_aside) return m_aside;
  m_aside = aside;
  if (aside) {
    xcb_unmap_window(m_c, m_id);
  } else {
    xcb_map_window(m_c, m_id);
  }
  m_display->Flush();
  return m_aside;
}

void XImageWindow::Raise() {
  // Not over the program's own dialogs and boxes either.
  if (!m_mapped || m_aside || m_onTopLater) return;
  // A window manager that keeps the window above needs no raise; one from a program the user is
  // not using is what managers with focus-stealing prevention turn into a call for attention.
  // One that refuses its moves for good stacks it as it likes too (weston), and every request
  // costs it as much as one it grants.
  if (OnTopByManager() || (Managed() && RefusedForGood())) return;
  // Goes out with the next request that is flushed: on the tick, the move, or before the loop
  // sleeps.
  if (Managed()) {
    if (m_display->Supports("_NET_RESTACK_WINDOW")) {
      RaiseAsPager(*m_display, m_id);
      return;
    }
  } else if (const xcb_window_t lowest = XOverCreature::Lowest(); lowest != XCB_NONE) {
    // Without a window manager nobody keeps owned windows above their owner, so the window goes
    // just below the lowest of them; a window manager does that itself for transient windows.
    const uint32_t below[] = {lowest, XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below);
    return;
  }
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void XImageWindow::Activate() {
  if (!m_mapped) {
    if (m_showPending) m_activatePending = true;
    return;
  }
  if (!OnTopByManager()) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  // Asked for at once: a window manager that answers the same click by moving the focus itself
  // does so with a later time than the click's, which would make a request with the click's
  // time lose.
  xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, m_id, XCB_CURRENT_TIME);
  m_display->Flush();
}

bool XImageWindow::HasKeyboard() {
  auto reply = Take(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
  return reply && reply->focus == m_id;
}

bool XImageWindow::IsIconic() {
  // Only a window manager iconifies windows and keeps WM_STATE.
  if (!Managed()) return false;
  const xcb_atom_t state = m_display->Atom("WM_STATE");
  auto reply = Take(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_id, state, state, 0, 1), nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return false;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == kIconicState;
}

void XImageWindow::Handle(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  switch (type) {
    case XCB_MOTION_NOTIFY:
      OnMotion(reinterpret_cast<const xcb_motion_notify_event_t*>(event));
      break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
      OnButton(reinterpret_cast<const xcb_button_press_event_t*>(event), type == XCB_BUTTON_PRESS);
      break;
    case XCB_KEY_PRESS:
      OnKey(reinterpret_cast<const xcb_key_press_event_t*>(event));
      break;
    case XCB_CONFIGURE_NOTIFY:
      OnConfigure(reinterpret_cast<const xcb_configure_notify_event_t*>(event), (event->response_type & 0x80) != 0);
      break;
    case XCB_REPARENT_NOTIFY:
      m_parent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->parent;
      break;
    case XCB_CLIENT_MESSAGE:
      OnClientMessage(reinterpret_cast<const xcb_client_message_event_t*>(event));
      break;
    case XCB_PROPERTY_NOTIFY:
      OnProperty(reinterpret_cast<const xcb_property_notify_event_t*>(event));
      break;
    default:
      break;
  }
}

void XImageWindow::OnMotion(const xcb_motion_notify_event_t* e) {
  input::PointerMoved(m_core, Logical(e->root_x, e->root_y));
}

void XImageWindow::OnButton(const xcb_button_press_event_t* e, bool pressed) {
  input::Button button;
  switch (e->detail) {
    case 1:
      button = input::Button::Left;
      break;
    case 2:
      button = input::Button::Middle;
      break;
    case 3:
      button = input::Button::Right;
      break;
    default:
      return;  // wheel steps
  }
  const POINT at = Logical(e->root_x, e->root_y);
  if (pressed) {
    input::ButtonPressed(m_core, button, at);
    return;
  }
  // A window manager may have stopped the drag short of the pointer (at a panel, a monitor's
  // edge): the window rests where the server has it, not where it was held.
  if (button == input::Button::Left && input::IsDragging(m_core) && Managed()) LearnDroppedPlace();
  input::ButtonReleased(m_core, button, at);
}

void XImageWindow::OnKey(const xcb_key_press_event_t* e) {
  const xcb_keysym_t sym = m_display->Keysym(e->detail);
  if (sym == kKeyReturn || sym == kKeyKeypadEnter) input::KeyPressed(m_core, VK_RETURN);
  if (sym == kKeyEscape) input::KeyPressed(m_core, VK_ESCAPE);
}

void XImageWindow::OnConfigure(const xcb_configure_notify_event_t* e, bool sent) {
  // A window manager reports the place on the screen in a sent event; the server's own report
  // for a window inside a frame is relative to the frame.
  if (!sent && m_parent != m_display->Screen()->root) return;
  const POINT at{e->x, e->y};
  if (!FoundAt(at)) return;
  m_position = at;
  Placed(at);
}

void XImageWindow::OnClientMessage(const xcb_client_message_event_t* e) {
  if (e->type != m_display->Atom("WM_PROTOCOLS")) return;
  if (e->data.data32[0] == m_display->Atom("WM_DELETE_WINDOW")) input::CloseRequested(m_core);
  // Offered the keyboard by the window manager; not while a dialog of the program's has it, as
  // that dialog's owner takes no input. Taken now rather than at the offer's time: icewm gives the
  // keyboard to a window of its own at the current time first, and an offer's earlier time then
  // loses to that on a busy machine.
  if (e->data.data32[0] == m_display->Atom("WM_TAKE_FOCUS") && m_mapped && input::AcceptsInput(m_core)) {
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, m_id, XCB_CURRENT_TIME);
    m_display->Flush();
  }
}

void XImageWindow::OnProperty(const xcb_property_notify_event_t* e) {
  // Asked again once per showing: a manager that keeps dropping it is not argued with.
  if (e->atom != m_display->Atom("_NET_WM_STATE") || !m_mapped || m_askedOnTop || m_onTopLater || !OnTopByManager()) {
    return;
  }
  if (HeldOnTop(*m_display, m_id)) return;
  m_askedOnTop = true;
  AskOnTop(*m_display, m_id);
  m_display->Flush();
}

}  // namespace pom::x
