// The creature on the screens users have: monitors made by RandR on one X screen, the primary one
// wherever it stands, without a window manager and under the managers users run. It first shows
// where its first tick puts it, on the primary monitor, and sways there; it comes back onto a
// monitor when its own is taken away or the screen shrinks while it runs; and where a manager
// stops a drag short of the pointer, it rests where the manager left it.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "creature/sway.h"
#include "platform/x/x_atoms.h"
#include "platform/x/x_reply.h"
#include "tests/support/fake_input.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

struct Layout {
  const char* name;
  int width, height;
  std::vector<XMonitor> monitors;  // none: one spans the screen
};

const Layout kLayouts[] = {
    {"PrimaryRightOfAnother", 2944, 1080, {{"RIGHT", {1024, 0, 2944, 1080}, true}, {"LEFT", {0, 0, 1024, 768}}}},
    {"Primary4KRightOfAnother", 5760, 2160, {{"RIGHT", {1920, 0, 5760, 2160}, true}, {"LEFT", {0, 0, 1920, 1080}}}},
    {"PrimaryAboveAnother", 2560, 2520, {{"UPPER", {320, 0, 2240, 1080}, true}, {"LOWER", {0, 1080, 2560, 2520}}}},
    {"OneMonitor", 1920, 1080, {}},
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// The window manager's name, empty for none.
const char* const kManagers[] = {"", "openbox", "xfwm4", "kwin_x11"};

XSession::Options On(const std::string& manager, int width, int height, std::vector<XMonitor> monitors) {
  XSession::Options options;
  options.windowManager = !manager.empty();
  if (options.windowManager) options.windowManagerName = manager;
  options.width = width;
  options.height = height;
  options.monitors = std::move(monitors);
  return options;
}

RECT Primary(const Layout& layout) {
  for (const XMonitor& m : layout.monitors) {
    if (m.primary) return m.rect;
  }
  return RECT{0, 0, layout.width, layout.height};
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// Every place the server reports for the root's children from the start (their creation, moves,
// reparenting and mapping), on a connection of the test's own.
class ShownPlaces {
 public:
  explicit ShownPlaces(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    // Selected once the server has answered a later request.
    pom::x::Take(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
  }
  ~ShownPlaces() { xcb_disconnect(m_c); }

  // Where the child of the root was when it first showed at a size of at least width x height (a
  // manager may map a frame before it gives it its size). The window the test found may show
  // before its manager's frame does: the frame's first showing is waited for, a few seconds.
  std::optional<POINT> FirstShown(xcb_window_t child, int width, int height) {
    for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      // Every event the server sent before its answer has come in with it.
      pom::x::Take(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
      Read(width, height);
      if (auto it = m_first.find(child); it != m_first.end()) return it->second;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  struct Place {
    RECT rect{};
    bool mapped = false;
  };

  void Read(int width, int height) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
      xcb_window_t changed = XCB_NONE;
      switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
          const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
          m_places[changed = c->window].rect = RECT{c->x, c->y, c->x + c->width, c->y + c->height};
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
          if (c->event == m_root) {
            m_places[changed = c->window].rect = RECT{c->x, c->y, c->x + c->width, c->y + c->height};
          }
          break;
        }
        case XCB_MAP_NOTIFY: {
          const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (m->event == m_root) m_places[changed = m->window].mapped = true;
          break;
        }
        case XCB_UNMAP_NOTIFY: {
          const auto* u = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
          if (u->event == m_root) m_places[u->window].mapped = false;
          break;
        }
        default:
          break;
      }
      free(e);
      if (changed == XCB_NONE || m_first.contains(changed)) continue;
      const Place& p = m_places[changed];
      if (p.mapped && p.rect.right - p.rect.left >= width && p.rect.bottom - p.rect.top >= height) {
        m_first[changed] = POINT{p.rect.left, p.rect.top};
      }
    }
  }

  xcb_connection_t* m_c;
  xcb_window_t m_root;
  std::map<xcb_window_t, Place> m_places;
  std::map<xcb_window_t, POINT> m_first;
};

// The child of the root that holds the window (its manager's frame, or itself), and where the
// window lies inside it.
std::pair<xcb_window_t, POINT> FrameOf(xcb_connection_t* c, xcb_window_t w) {
  xcb_window_t top = w;
  for (;;) {
    auto tree = pom::x::Take(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
    if (!tree || tree->parent == tree->root) break;
    top = tree->parent;
  }
  auto inside = pom::x::Take(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, top, 0, 0), nullptr));
  return {top, inside ? POINT{inside->dst_x, inside->dst_y} : POINT{0, 0}};
}

class Screens : public ::testing::TestWithParam<std::tuple<Layout, const char*>> {
 protected:
  static std::optional<XWindowInfo> Creature(XSession& session) { return session.FindRole(kCreature); }
};

TEST_P(Screens, TheCreatureFirstShowsAtItsFirstPlaceOnThePrimaryMonitorAndSwaysThere) {
  const auto& [layout, manager] = GetParam();
  XSession session(On(manager, layout.width, layout.height, layout.monitors));
  ShownPlaces shown(session.Display());
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const RECT desktop = Primary(layout);
  // Where it rests on a desktop whose corner is the screen's, moved with the primary monitor.
  const int left = desktop.left + (desktop.right - desktop.left) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top) / 2;

  const XWindowInfo creature = *Creature(session);
  const auto [frame, inside] = FrameOf(session.Connection(), creature.id);
  const std::optional<POINT> first =
      shown.FirstShown(frame, creature.rect.right - creature.rect.left, creature.rect.bottom - creature.rect.top);
  ASSERT_TRUE(first.has_value());
  const POINT firstPlace{first->x + inside.x, first->y + inside.y};
  EXPECT_EQ(firstPlace.x, left + SwayShift(1)) << "first shown at (" << firstPlace.x << ", " << firstPlace.y << ")";
  EXPECT_EQ(firstPlace.y, top) << "first shown at (" << firstPlace.x << ", " << firstPlace.y << ")";

  std::set<int> allowed;
  for (int r = 0; r < kSwayPeriod; ++r) allowed.insert(left + SwayShift(r));
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    const RECT r = Creature(session)->rect;
    EXPECT_TRUE(Inside(r, desktop)) << Text(r) << " is not on the primary monitor " << Text(desktop);
    EXPECT_EQ(r.top, top);
    EXPECT_TRUE(allowed.contains(r.left)) << r.left;
    seen.insert(r.left);
    std::this_thread::sleep_for(13ms);
  }
  EXPECT_GE(seen.size(), 5u) << "it does not sway";
  session.Screenshot(std::string("screens-") + layout.name + "-" + (*manager ? manager : "bare"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Screens,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kManagers)),
                         [](const auto& info) {
                           const char* manager = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_" + (*manager ? manager : "Bare");
                         });

// A change while the program runs: the layout before, what the user does, and the monitors left.
struct Change {
  const char* name;
  int width, height;
  std::vector<XMonitor> before;
  void (*make)(XSession&);
  std::vector<RECT> after;
};

void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

const Change kChanges[] = {
    {"PrimaryMonitorUnplugged",
     2944,
     1080,
     {{"RIGHT", {1024, 0, 2944, 1080}, true}, {"LEFT", {0, 0, 1024, 768}}},
     // As a desktop does when a monitor goes: the screen shrinks to the ones left.
     [](XSession& s) {
       s.RemoveMonitor("RIGHT");
       s.ResizeScreen(1024, 768);
     },
     {{0, 0, 1024, 768}}},
    {"ScreenShrunk", 3840, 2160, {}, [](XSession& s) { s.ResizeScreen(1920, 1080); }, {{0, 0, 1920, 1080}}},
};

class ScreenChanges : public ::testing::TestWithParam<std::tuple<Change, const char*>> {};

TEST_P(ScreenChanges, TheCreatureIsWhollyOnAMonitorAgainWithinThreeSeconds) {
  const auto& [change, manager] = GetParam();
  XSession session(On(manager, change.width, change.height, change.before));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const std::string shot = std::string("screens-") + change.name + "-" + (*manager ? manager : "bare");
  session.Screenshot(shot + "-before");
  change.make(session);
  auto onAMonitor = [&] {
    const auto c = session.FindRole(kCreature);
    if (!c) return false;
    for (const RECT& m : change.after) {
      if (Inside(c->rect, m)) return true;
    }
    return false;
  };
  ASSERT_TRUE(session.WaitUntil(onAMonitor, 3s)) << "at " << Text(session.FindRole(kCreature)->rect);
  // And it stays there, swaying. Resting near an edge, the sway shows it one step past it for a
  // tick, then jumps back half the screen: only that step is allowed past a monitor's edge.
  int step = 0;
  for (int r = 0; r < kSwayPeriod; ++r) step = std::max(step, std::abs(SwayShift(r + 1) - SwayShift(r)));
  auto nearlyOnAMonitor = [&](const RECT& c) {
    for (const RECT& m : change.after) {
      if (Inside(c, RECT{m.left - step, m.top, m.right + step, m.bottom})) return true;
    }
    return false;
  };
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    const auto c = session.FindRole(kCreature);
    ASSERT_TRUE(c.has_value()) << "the creature went away";
    EXPECT_TRUE(nearlyOnAMonitor(c->rect)) << "at " << Text(c->rect);
    seen.insert(c->rect.left);
    std::this_thread::sleep_for(13ms);
  }
  EXPECT_GE(seen.size(), 5u) << "it does not sway";
  session.Screenshot(shot + "-after");
}

INSTANTIATE_TEST_SUITE_P(WhileItRuns, ScreenChanges,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::ValuesIn(kManagers)),
                         [](const auto& info) {
                           const char* manager = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_" + (*manager ? manager : "Bare");
                         });

// The left button goes down on the middle of the creature as the server has it: the server is
// held while its place is read and the press sent, so that the creature cannot move in between.
void PressOnTheCreature(XSession& session) {
  xcb_connection_t* c = session.Connection();
  xcb_grab_server(c);
  const RECT r = session.FindRole(kCreature)->rect;
  const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  FakeInput(c, XCB_MOTION_NOTIFY, 0, middle);
  FakeInput(c, XCB_BUTTON_PRESS, 1, middle);
  xcb_ungrab_server(c);
  pom::x::Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A panel along the bottom of the screen, as a desktop has: a dock window that keeps its height
// for itself, on the session's own connection.
void OpenBottomPanel(XSession& session, int screenWidth, int screenHeight, int height) {
  xcb_connection_t* c = session.Connection();
  pom::x::XAtoms atom(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t id = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, static_cast<int16_t>(screenHeight - height),
                    static_cast<uint16_t>(screenWidth), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
  // Left, right, top, bottom, then the ends of each edge's part.
  const uint32_t strut[12] = {0, 0, 0, static_cast<uint32_t>(height),         0, 0, 0, 0,
                              0, 0, 0, static_cast<uint32_t>(screenWidth - 1)};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
  xcb_map_window(c, id);
  xcb_flush(c);
}

// Managers that keep windows off a panel's strut while they are dragged by their program.
class LimitedDrag : public ::testing::TestWithParam<const char*> {};

TEST_P(LimitedDrag, TheCreatureRestsWhereTheManagerStoppedIt) {
  XSession session(On(GetParam(), 1024, 768, {}));
  OpenBottomPanel(session, 1024, 768, 40);
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const auto area = session.WorkArea();
        return area && area->bottom == 728;
      },
      10s))
      << "the manager keeps no room for the panel";
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.top == 384; }, 5s));
  PressOnTheCreature(session);
  // Carried down onto the panel, held by its middle: the manager stops it short of where the
  // pointer holds it.
  const RECT start = session.FindRole(kCreature)->rect;
  const int x = (start.left + start.right) / 2;
  const int heldTop = 766 - ((start.top + start.bottom) / 2 - start.top);
  session.XDoTool("mousemove " + std::to_string(x) + " 766");
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const RECT r = session.FindRole(kCreature)->rect;
        return r.top > 600 && r.top != heldTop;
      },
      5s))
      << "the manager did not stop it: " << Text(session.FindRole(kCreature)->rect);
  const RECT held = session.FindRole(kCreature)->rect;
  session.XDoTool("mouseup 1 mousemove 5 5");
  // Released, it sways again: around the place the manager left it at, not where it was held
  // from or where the pointer went.
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != held.left; }, 5s));
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(session.FindRole(kCreature)->rect.top, held.top) << "held at " << Text(held);
    std::this_thread::sleep_for(13ms);
  }
  session.Screenshot(std::string("screens-limited-drag-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Managers, LimitedDrag, ::testing::Values("kwin_x11", "xfwm4"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
