#include "platform/x/x_display.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/display_scale.h"
#include "platform/monitors.h"
#include "platform/x/x_reply.h"
#include "platform/report.h"

namespace pom::x {

namespace {

std::unique_ptr<XDisplay> g_display;
bool g_displayFailed = false;
bool g_displayLost = false;
XEventLoop* g_loop = nullptr;

// The root visual must take 32-bit pixels as the window's images are drawn: red, green and blue
// from the third byte down.
bool DrawsRgb32(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool format = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32) format = true;
  }
  if (!format) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
             v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    }
  }
  return false;
}

// The server's answer to one of the program's own requests that it refused: told once for each
// kind, with the request's numbers, so that a fault shows without a line on every tick. Two are
// no fault and stay quiet: a window that is gone (the toolkit destroys its windows on its own
// connection, and requests about them, the stacking below a closed dialog, may still be on their
// way), and the keyboard asked for a window a window manager has not mapped yet, or no longer.
void TellRefused(const xcb_generic_error_t* e) {
  if (e->error_code == XCB_WINDOW) return;
  if (e->error_code == XCB_MATCH && e->major_code == XCB_SET_INPUT_FOCUS) return;
  static std::set<std::tuple<int, int, int>> told;
  if (!told.emplace(e->error_code, e->major_code, e->minor_code).second) return;
  static constexpr const char* kNames[] = {nullptr,    "Request",  "Value",    "Window",   "Pixmap", "Atom",
                                           "Cursor",   "Font",     "Match",    "Drawable", "Access", "Alloc",
                                           "Colormap", "GContext", "IDChoice", "Name",     "Length", "Implementation"};
  const char* name = e->error_code < std::size(kNames) ? kNames[e->error_code] : nullptr;
  Report("the X server refused a request: error %d (%s) on request %d.%d, resource 0x%x", e->error_code,
         name ? name : "of an extension", e->major_code, e->minor_code, e->resource_id);
}

}  // namespace

void XDisplay::RunIn(XEventLoop* loop) { g_loop = loop; }

XDisplay* XDisplay::Existing() { return g_display.get(); }

bool XDisplay::Lost() { return g_displayLost; }

bool XDisplay::GoneByNow() {
  if (!g_displayLost && g_display) {
    xcb_connection_t* c = g_display->m_connection;
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Not told: the toolkit, which noticed first, has said so.
    if (xcb_connection_has_error(c)) g_displayLost = true;
  }
  return g_displayLost;
}

XDisplay* XDisplay::Get() {
  if (g_display || g_displayFailed || !g_loop) return g_display.get();
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  xcb_screen_t* screen = nullptr;
  if (!xcb_connection_has_error(c)) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) screen = it.data;
  }
  if (!screen || !DrawsRgb32(c, screen)) {
    xcb_disconnect(c);
    g_displayFailed = true;
    return nullptr;
  }
  g_display.reset(new XDisplay(c, screen, *g_loop));
  return g_display.get();
}

XDisplay::XDisplay(xcb_connection_t* connection, xcb_screen_t* screen, XEventLoop& loop)
    : m_connection(connection),
      m_screen(screen),
      m_loop(loop),
      m_pointer(screen->root, loop),
      m_monitors(connection, screen->root),
      m_atoms(connection),
      m_scale(DisplayScale()) {
  m_loop.Watch(xcb_get_file_descriptor(connection), &Ready, this);
  // A raise on a tick that does not move goes out before any loop sleeps.
  m_loop.BeforeSleep(&BeforeSleep, this);
  LoadKeyboard();
}

void XDisplay::Ready(void* display) { static_cast<XDisplay*>(display)->Drain(); }

void XDisplay::BeforeSleep(void* display) { static_cast<XDisplay*>(display)->Flush(); }

XDisplay::~XDisplay() {
  m_loop.StopBeforeSleep(this);
  m_loop.Unwatch(xcb_get_file_descriptor(m_connection));
  xcb_disconnect(m_connection);
}

bool XDisplay::WindowManager() {
  if (m_windowManager < 0) {
    auto reply = Take(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_screen->root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    m_windowManager = reply && xcb_get_property_value_length(reply.get()) >= 4 ? 1 : 0;
  }
  return m_windowManager == 1;
}

bool XDisplay::Supports(const char* hint) {
  if (!WindowManager()) return false;
  if (!m_supportedRead) {
    m_supportedRead = true;
    auto reply = Take(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_screen->root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (reply && reply->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      m_supported.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
  }
  return std::find(m_supported.begin(), m_supported.end(), Atom(hint)) != m_supported.end();
}

POINT XDisplay::QueryPointer(bool now) {
  int x = 0;
  int y = 0;
  // Only a question asked from the layer's own wait takes the kept answer: input that came
  // through the toolkit (a click on the tray icon, in a menu) may follow a warp none of ours saw.
  if (now || !m_pointer.Known(&x, &y) || !m_loop.ServedDirectly()) {
    // Unchecked: an error would come as an event, and libxcb keeps no record of the request.
    auto reply =
        Take(xcb_query_pointer_reply(m_connection, xcb_query_pointer_unchecked(m_connection, m_screen->root), nullptr));
    // Events read while waiting for the reply would not wake the loop again.
    DrainQueued();
    if (!reply) return POINT{0, 0};
    x = reply->root_x;
    y = reply->root_y;
    m_pointer.Answered(x, y);
  }
  return POINT{FloorDiv(x, m_scale), FloorDiv(y, m_scale)};
}

std::vector<RECT> XDisplay::Monitors() const {
  std::vector<RECT> out;
  for (const RECT& m : m_monitors.All()) {
    out.push_back(RECT{FloorDiv(m.left, m_scale), FloorDiv(m.top, m_scale), FloorDiv(m.right, m_scale),
                       FloorDiv(m.bottom, m_scale)});
  }
  return out;
}

bool XDisplay::WindowOrigin(xcb_window_t id, POINT* at) {
  auto reply = Take(xcb_translate_coordinates_reply(
      m_connection, xcb_translate_coordinates_unchecked(m_connection, id, m_screen->root, 0, 0), nullptr));
  // Events read while waiting for the reply would not wake the loop again.
  DrainQueued();
  if (!reply) return false;
  *at = POINT{reply->dst_x, reply->dst_y};
  return true;
}

void XDisplay::CountShown(int delta) {
  m_shown += delta;
  m_pointer.Watch(m_shown > 0);
}

void XDisplay::LoadKeyboard() {
  const xcb_setup_t* setup = xcb_get_setup(m_connection);
  m_minKeycode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto reply = Take(xcb_get_keyboard_mapping_reply(
      m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
  if (!reply) return;
  m_keysymsPerKeycode = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

xcb_keysym_t XDisplay::Keysym(xcb_keycode_t code) {
  if (code < m_minKeycode || m_keysymsPerKeycode == 0) return 0;
  const std::size_t at = static_cast<std::size_t>(code - m_minKeycode) * static_cast<std::size_t>(m_keysymsPerKeycode);
  return at < m_keysyms.size() ? m_keysyms[at] : 0;
}

void XDisplay::Drain() { DrainWith(&xcb_poll_for_event); }

void XDisplay::DrainQueued() { DrainWith(&xcb_poll_for_queued_event); }

void XDisplay::DrainWith(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
  while (xcb_generic_event_t* event = next(m_connection)) {
    const uint8_t type = event->response_type & 0x7f;
    // Every window hears of it once the handler running now has returned.
    if (type != 0 && m_monitors.Handle(event)) DisplayChanged();
    xcb_window_t target = XCB_NONE;
    switch (type) {
      case 0:
        TellRefused(reinterpret_cast<const xcb_generic_error_t*>(event));
        break;
      case XCB_MOTION_NOTIFY:
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE:
      case XCB_KEY_PRESS:
      case XCB_ENTER_NOTIFY:
      case XCB_LEAVE_NOTIFY: {
        // These share their layout up to the pointer's position.
        const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        target = e->event;
        m_pointer.Learn(e->root_x, e->root_y);
        break;
      }
      case XCB_CONFIGURE_NOTIFY:
        target = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        break;
      case XCB_REPARENT_NOTIFY:
        target = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        break;
      case XCB_PROPERTY_NOTIFY:
        target = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
        break;
      case XCB_CLIENT_MESSAGE:
        target = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
        break;
      case XCB_MAPPING_NOTIFY:
        LoadKeyboard();
        break;
      default:
        break;
    }
    auto it = m_windows.find(target);
    if (it != m_windows.end()) it->second->Handle(event);
    free(event);
  }
  // Told once: a question asked after the loss drains here again.
  if (xcb_connection_has_error(m_connection) && !g_displayLost) {
    // The server is gone: every loop ends, so the program winds down on its own.
    m_loop.Unwatch(xcb_get_file_descriptor(m_connection));
    Report("the connection to the X server was lost");
    g_displayLost = true;
    m_loop.EndLoops(1);
  }
}

}  // namespace pom::x
