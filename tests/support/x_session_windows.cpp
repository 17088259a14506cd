// The session's windows as a test sees them: the program's, found by role or name, walked
// through window-manager frames; their shape, pixels, stacking and focus; a window of another
// program; and the wait for a condition.
#include <xcb/shape.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/x/x_flags.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

using namespace std::chrono_literals;
namespace x = pom::x;

// The condition is tried at least once, even with a timeout of zero, and may run many times, so it
// must bear repeating. Its own running time is not cut short by the timeout.
bool XSession::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last try after the deadline catches a condition that came true during the final sleep.
  return condition();
}

// Gives the raw bytes, zero bytes included. Properties of 32-bit items come as four bytes each in
// this machine's order, which the callers below unpack. The length asked for counts 32-bit units,
// so longer values are cut at 4096 bytes. A missing property and an empty one look the same.
std::string XSession::Property(xcb_window_t window, const char* name) {
  auto reply = pom::x::Take(xcb_get_property_reply(
      m_connection, xcb_get_property(m_connection, 0, window, m_atoms(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  if (!reply || reply->type == XCB_NONE) return std::string();
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Goes depth first through the viewable windows. dx and dy are the root coordinates of the inside
// of the given window, since X places children relative to that, within the border. A frame at 100
// with a border of 2 passes on 102, and its child at 5 is found at 107.
void XSession::Walk(xcb_window_t window, int dx, int dy, std::vector<XWindowInfo>* out, bool wantPopups) {
  auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t child = children[i];
    auto attributes = pom::x::Take(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, child), nullptr));
    auto geometry = pom::x::Take(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr));
    // Skipping an unviewable child skips everything under it, which loses nothing: a window is
    // viewable only when all its ancestors are mapped.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const int x = dx + geometry->x;
    const int y = dy + geometry->y;
    const std::string wmClass = Property(child, "WM_CLASS");
    if (wmClass.rfind("pom", 0) == 0) {
      // Popups are the program's override-redirect windows on the root; an icon embedded in a
      // notification area is one too, but further down. The creature's window is one too where a
      // compositor moves it only unmanaged, but has its role.
      const std::string role = Property(child, "WM_WINDOW_ROLE");
      // All three tests are needed: unmanaged, directly on the root, and without a dialog's role.
      // A window failing one of them is listed by Windows() instead, so each window of the program
      // found here belongs to exactly one of the two lists.
      const bool popup = attributes->override_redirect != 0 && window == m_root && role.rfind("pom-dialog-", 0) != 0;
      if (popup == wantPopups) {
        out->push_back(XWindowInfo{child, RECT{x, y, x + geometry->width, y + geometry->height}, role,
                                   Property(child, "_NET_WM_NAME"), popup});
      }
      // Taken whether or not the window was listed, so windows inside one of the program's own are
      // not reported separately.
      continue;
    }
    // Window-manager frames hold the program's windows further down.
    Walk(child, x + geometry->border_width, y + geometry->border_width, out, wantPopups);
  }
}

// Asks the server afresh at each call, so the result is a snapshot; ids in it may be gone by the
// time they are used.
std::vector<XWindowInfo> XSession::Windows() {
  std::vector<XWindowInfo> out;
  Walk(m_root, 0, 0, &out, false);
  return out;
}

std::vector<XWindowInfo> XSession::Popups() {
  std::vector<XWindowInfo> out;
  Walk(m_root, 0, 0, &out, true);
  return out;
}

// The role must match exactly and the first window in Walk's order wins. Popups are not searched.
std::optional<XWindowInfo> XSession::FindRole(const std::string& role) {
  for (const XWindowInfo& w : Windows()) {
    if (w.role == role) return w;
  }
  return std::nullopt;
}

// The last try sets both the wait's outcome and found, so after a timeout the result is empty and
// needs no separate check.
std::optional<XWindowInfo> XSession::WaitForRole(const std::string& role, std::chrono::milliseconds timeout) {
  std::optional<XWindowInfo> found;
  WaitUntil(
      [&] {
        found = FindRole(role);
        return found.has_value();
      },
      timeout);
  return found;
}

// Returns the latest sighting once the creature has been seen at three different places, or after
// 2 seconds if it has not. With no creature it returns empty at once, without using up the time.
std::optional<XWindowInfo> XSession::CreatureInPlace() {
  std::vector<std::pair<LONG, LONG>> places;
  std::optional<XWindowInfo> creature;
  WaitUntil(
      [&] {
        creature = FindRole(kCreature);
        if (!creature) return true;
        const std::pair<LONG, LONG> at{creature->rect.left, creature->rect.top};
        // Only new places count: sightings at (0, 0), (0, 0), (4, 0), (4, 0) and (8, 0) end the
        // wait at the fifth.
        if (std::find(places.begin(), places.end(), at) == places.end()) places.push_back(at);
        return places.size() >= 3;
      },
      2s);
  return creature;
}

// Window ids are 32 bits wide, so 12 bytes make three. The list is the one the window manager
// keeps on the root; without it the result is empty.
std::vector<xcb_window_t> XSession::ClientList() {
  const std::string bytes = Property(m_root, "_NET_CLIENT_LIST");
  std::vector<xcb_window_t> ids(bytes.size() / 4);
  // An empty list has no buffer, and memcpy takes no null pointer even for 0 bytes.
  if (!ids.empty()) std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
  return ids;
}

// Compares with _NET_WM_NAME as Walk read it. The window from OpenOtherWindow is not found here,
// as it has no class beginning with "pom".
std::optional<XWindowInfo> XSession::FindName(const std::string& name) {
  for (const XWindowInfo& w : Windows()) {
    if (w.name == name) return w;
  }
  return std::nullopt;
}

// Rectangles are relative to the window, not to the root. A window without a shape of its own
// gives one rectangle covering it, so an empty result means an empty shape or a failed request.
std::vector<RECT> XSession::ShapeRectangles(xcb_window_t window) {
  std::vector<RECT> rects;
  auto reply = pom::x::Take(xcb_shape_get_rectangles_reply(
      m_connection, xcb_shape_get_rectangles(m_connection, window, XCB_SHAPE_SK_BOUNDING), nullptr));
  if (!reply) return rects;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
    rects.push_back(RECT{r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
  }
  return rects;
}

// The rectangle is in the window's own coordinates. X refuses the request when the window is not
// viewable or the area reaches outside it, and the result is then empty, so two empty strings
// comparing equal prove nothing about the picture.
std::string XSession::Pixels(xcb_window_t window, const RECT& r) {
  auto image = pom::x::Take(
      xcb_get_image_reply(m_connection,
                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(r.left),
                                        static_cast<int16_t>(r.top), static_cast<uint16_t>(r.right - r.left),
                                        static_cast<uint16_t>(r.bottom - r.top), ~0u),
                          nullptr));
  if (!image) return std::string();
  return std::string(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                     static_cast<std::size_t>(xcb_get_image_data_length(image.get())));
}

// No WM_CLASS is set, which is what makes Walk treat the window as foreign although it is made on
// the session's own connection.
xcb_window_t XSession::OpenOtherWindow(const RECT& r) {
  const xcb_window_t id = xcb_generate_id(m_connection);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, m_root, static_cast<int16_t>(r.left),
                    static_cast<int16_t>(r.top), static_cast<uint16_t>(r.right - r.left),
                    static_cast<uint16_t>(r.bottom - r.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, values);
  const std::string name = "other";
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(name.size()), name.data());
  // Takes the keyboard; placed where the user asked, as a window manager honours.
  const uint32_t hints[x::kWmHintsWords] = {x::kInputHint, 1};
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      x::kWmHintsWords, hints);
  const uint32_t normal[x::kSizeHintsWords] = {x::kUserPosition | x::kUserSize, static_cast<uint32_t>(r.left),
                                               static_cast<uint32_t>(r.top), static_cast<uint32_t>(r.right - r.left),
                                               static_cast<uint32_t>(r.bottom - r.top)};
  xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      x::kSizeHintsWords, normal);
  xcb_map_window(m_connection, id);
  xcb_flush(m_connection);
  // Under a window manager the map request goes to the manager, which maps the window in its own
  // time; hence the polling of the map state.
  WaitUntil(
      [&] {
        auto a = pom::x::Take(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      },
      5s);
  return id;
}

// May be XCB_NONE or the special value PointerRoot, neither of which names a window. This is the
// server's view of the keyboard, while ActiveWindow gives what the window manager announces.
xcb_window_t XSession::InputFocus() {
  auto reply = pom::x::Take(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  return reply ? reply->focus : XCB_NONE;
}

xcb_window_t XSession::ActiveWindow() {
  const std::string bytes = Property(m_root, "_NET_ACTIVE_WINDOW");
  xcb_window_t id = XCB_NONE;
  if (bytes.size() >= 4) std::memcpy(&id, bytes.data(), 4);
  return id;
}

// Both sources run from bottom to top, but hold different things: the property lists the managed
// windows themselves, the fallback the root's children, which may be frames, unmanaged or
// unmapped.
std::vector<xcb_window_t> XSession::Stacking() {
  const std::string bytes = Property(m_root, "_NET_CLIENT_LIST_STACKING");
  if (!bytes.empty()) {
    std::vector<xcb_window_t> ids(bytes.size() / 4);
    std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
    return ids;
  }
  auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Stacking order exists only among siblings, so both windows are first traced up to the root's
// child that holds them. Two windows in the same frame compare as equal, giving false either way
// round.
bool XSession::StackedAbove(xcb_window_t upper, xcb_window_t lower) {
  // The child of the root that holds the window.
  auto top = [this](xcb_window_t w) {
    for (;;) {
      auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr));
      // A window that is gone, or the root itself, comes back unchanged. Neither is then found
      // among the root's children, and the answer is false.
      if (!tree || tree->parent == m_root || tree->parent == XCB_NONE) return w;
      w = tree->parent;
    }
  };
  auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree.get()));
  const auto u = std::find(order.begin(), order.end(), top(upper));
  const auto l = std::find(order.begin(), order.end(), top(lower));
  // Later in the list means higher on the screen.
  return u != order.end() && l != order.end() && u > l;
}

// The property is a list of atoms, four bytes each: 8 bytes are read at offsets 0 and 4. A window
// without it has no state.
bool XSession::HasState(xcb_window_t window, const char* state) {
  const std::string bytes = Property(window, "_NET_WM_STATE");
  const xcb_atom_t wanted = m_atoms(state);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    xcb_atom_t atom;
    std::memcpy(&atom, bytes.data() + i, 4);
    if (atom == wanted) return true;
  }
  return false;
}

// Only the first atom is read; a window lists its types in order of preference, so that is the one
// it wants most.
std::string XSession::WindowType(xcb_window_t window) {
  const std::string bytes = Property(window, "_NET_WM_WINDOW_TYPE");
  if (bytes.size() < 4) return std::string();
  xcb_atom_t atom;
  std::memcpy(&atom, bytes.data(), 4);
  return pom::x::AtomName(m_connection, atom);
}

// The property holds x, y, width and height for each desktop, and the first four values are the
// first desktop's. The sizes become edges: 0, 30, 1280, 690 gives {0, 30, 1280, 720}.
std::optional<RECT> XSession::WorkArea() {
  const std::string bytes = Property(m_root, "_NET_WORKAREA");
  if (bytes.size() < 16) return std::nullopt;
  uint32_t area[4];
  std::memcpy(area, bytes.data(), sizeof area);
  return RECT{static_cast<LONG>(area[0]), static_cast<LONG>(area[1]), static_cast<LONG>(area[0] + area[2]),
              static_cast<LONG>(area[1] + area[3])};
}

// An icon starts with its width and height, 8 bytes together, so anything longer holds pixels too.
// Property's limit on length does not matter for this test.
bool XSession::HasIcon(xcb_window_t window) { return Property(window, "_NET_WM_ICON").size() > 8; }
