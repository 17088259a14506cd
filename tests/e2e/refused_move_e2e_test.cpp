// Under a window manager that refuses a window's own moves without a word (as XWayland's under
// weston does, and under sway before wlroots 0.18), the program learns where its window really is: right clicks on the
// creature the user sees open its menu every time, though it asked to be elsewhere. On XWayland,
// a manager that keeps refusing is left, whether it refuses silently or answers each move with
// the place it keeps the window at (sway from wlroots 0.18 on): the creature sways unmanaged.
// A manager it may not leave is asked only a few times a second, until it grants moves again.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x/x_atoms.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// A window manager that maps what asks to be mapped and grants sizes and stacking, never a
// position, and tells the program nothing of it, or, when it answers, where the window stays.
// Runs on its own connection and thread.
class RefusingManager {
 public:
  explicit RefusingManager(const std::string& display, bool answers = false)
      : m_c(xcb_connect(display.c_str(), nullptr)), m_answers(answers) {
    if (xcb_connection_has_error(m_c)) throw std::runtime_error("cannot connect to " + display);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_root = screen->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    auto error = pom::x::Take(
        xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &redirect)));
    if (error) throw std::runtime_error("another window manager runs");
    // Announced as the supporting window of an EWMH manager with no hints.
    const xcb_window_t check = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, check, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t supporting = pom::x::InternAtom(m_c, "_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, check, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_flush(m_c);
    m_thread = std::thread([this] { Serve(); });
  }
  // How many moves it has refused.
  int Refused() const { return m_refused; }
  // How many configure requests it has had: moves, sizes, stacking.
  int Requests() const { return m_requests; }
  // From now on it grants positions too, as managers do.
  void GrantMoves() { m_grant = true; }
  ~RefusingManager() {
    m_stop = true;
    m_thread.join();
    xcb_disconnect(m_c);
  }

 private:
  void Serve() {
    pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
    while (!m_stop) {
      poll(&fd, 1, 50);
      while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_MAP_REQUEST) {
          xcb_map_window(m_c, reinterpret_cast<xcb_map_request_event_t*>(e)->window);
        } else if (type == XCB_CONFIGURE_REQUEST) {
          ++m_requests;
          const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
          uint16_t mask = 0;
          uint32_t values[4];
          int n = 0;
          if (r->value_mask & XCB_CONFIG_WINDOW_WIDTH) mask |= XCB_CONFIG_WINDOW_WIDTH, values[n++] = r->width;
          if (r->value_mask & XCB_CONFIG_WINDOW_HEIGHT) mask |= XCB_CONFIG_WINDOW_HEIGHT, values[n++] = r->height;
          if (r->value_mask & XCB_CONFIG_WINDOW_STACK_MODE) {
            mask |= XCB_CONFIG_WINDOW_STACK_MODE, values[n++] = r->stack_mode;
          }
          if (m_grant) {
            mask = r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y);
            n = 0;
            if (mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(r->x);
            if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(r->y);
          }
          if (mask) xcb_configure_window(m_c, r->window, mask, values);
          if (!m_grant && (r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y))) {
            ++m_refused;
            if (m_answers) TellPlace(r->window);
          }
        }
        free(e);
      }
      xcb_flush(m_c);
    }
  }

  // The sent report of a window's place that a manager owes after a configure request.
  void TellPlace(xcb_window_t window) {
    auto geometry = pom::x::Take(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
    if (!geometry) return;
    xcb_configure_notify_event_t report{};
    report.response_type = XCB_CONFIGURE_NOTIFY;
    report.event = window;
    report.window = window;
    report.x = geometry->x;
    report.y = geometry->y;
    report.width = geometry->width;
    report.height = geometry->height;
    report.border_width = geometry->border_width;
    xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&report));
  }

  xcb_connection_t* m_c;
  bool m_answers;
  xcb_window_t m_root;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_refused{0};
  std::atomic<bool> m_grant{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

// Whether the creature is seen at three places within the time: it sways.
bool SeenAtThreePlaces(XSession& session, std::chrono::milliseconds within) {
  std::vector<int> seen;
  return session.WaitUntil(
      [&] {
        const auto now = session.FindRole(kCreature);
        if (now && std::find(seen.begin(), seen.end(), now->rect.left) == seen.end()) seen.push_back(now->rect.left);
        return seen.size() >= 3;
      },
      within);
}

TEST(RefusedMoves, RightClicksOnTheCreatureWhereItReallyIsOpenItsMenuEveryTime) {
  XSession session(XSession::Options{});
  RefusingManager manager(session.Display());
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const XWindowInfo creature = *session.FindRole(kCreature);
  // The program has been told no, without a word, a number of times.
  ASSERT_TRUE(session.WaitUntil([&] { return manager.Refused() >= 20; }, 5s));
  // The pointer rests on it from now on: the creature asks to dodge away on every tick, and the
  // manager keeps it where it is.
  for (int i = 0; i < 10; ++i) {
    session.ClickInWindow(creature.id, XSession::CentreOf(creature), 3);
    ASSERT_TRUE(session.WaitUntil([&] { return !session.Popups().empty(); }, 3s)) << "click " << i + 1;
    session.XDoTool("key Escape");
    ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 3s)) << "click " << i + 1;
    const XWindowInfo now = *session.FindRole(kCreature);
    ASSERT_EQ(now.rect.left, creature.rect.left) << "the manager let it move";
  }
}

TEST(RefusedMoves, AManagerThatRefusesEveryMoveIsAskedOnlyNowAndThenUntilItGrantsThemAgain) {
  XSession session(XSession::Options{});
  RefusingManager manager(session.Display());
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  // Told no for a second, it asks a few times a second at most, to move or to be raised, not on
  // each of its 100 ticks.
  ASSERT_TRUE(session.WaitUntil([&] { return manager.Refused() >= 100; }, 5s));
  const int before = manager.Requests();
  std::this_thread::sleep_for(2s);
  // Twice a second, and the few that were on their way as it stopped asking.
  EXPECT_LE(manager.Requests() - before, 20) << "requests in 2 s";
  // The manager moves windows again: the creature sways again.
  manager.GrantMoves();
  EXPECT_TRUE(SeenAtThreePlaces(session, 5s));
}

class RefusedOnXWayland : public ::testing::TestWithParam<bool> {};

TEST_P(RefusedOnXWayland, TheCreatureLeavesTheManagerAndSways) {
  XSession session(XSession::Options{});
  RefusingManager manager(session.Display(), GetParam());
  session.XDoTool("mousemove 5 5");
  // A Wayland session's name for its compositor makes the program take the server for XWayland.
  session.StartProgram({"WAYLAND_DISPLAY=wayland-pom-test"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  // The manager grants no move: a creature seen at three places has left it.
  EXPECT_TRUE(SeenAtThreePlaces(session, 10s)) << "moves refused: " << manager.Refused();
}

INSTANTIATE_TEST_SUITE_P(Manager, RefusedOnXWayland, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AnsweringEachMove" : "Silent"; });

}  // namespace
