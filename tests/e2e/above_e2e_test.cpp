// The creature stays above another program's window that the user activates, on every window
// manager users run and without one, and no manager is ever asked for attention on its behalf;
// its own menu and dialogs stay above it, each with the program's icon and the right type; it
// keeps its taskbar entry and stays out of pagers.
#include <xcb/xcb.h>

#include <algorithm>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/x/x_atoms.h"
#include "platform/x/x_flags.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// The window manager's name, empty for none.
class AboveOnX : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (Managed() && !WindowManagerRunsOnX11(GetParam())) GTEST_SKIP() << GetParam() << " cannot manage X11 here";
  }
  static XSession::Options On(const std::string& windowManager) {
    XSession::Options options;
    options.windowManager = !windowManager.empty();
    if (options.windowManager) options.windowManagerName = windowManager;
    return options;
  }
  bool Managed() const { return !GetParam().empty(); }

  // Another program's window over the creature, given the keyboard as a user's click would.
  xcb_window_t ActivateOtherOver(XSession& session, const XWindowInfo& creature) {
    const RECT r{creature.rect.left - 100, creature.rect.top - 100, creature.rect.right + 100,
                 creature.rect.bottom + 100};
    const xcb_window_t other = session.OpenOtherWindow(r);
    if (Managed()) {
      session.XDoTool("windowactivate --sync " + std::to_string(other));
    } else {
      session.XDoTool("windowraise " + std::to_string(other) + " windowfocus --sync " + std::to_string(other));
    }
    return other;
  }
};

TEST_P(AboveOnX, ComesAboveAnActivatedWindowWithinASecondNeverDemandingAttention) {
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const XWindowInfo creature = *session.FindRole(kCreature);

  // Twice: the second time the manager has seen the creature under an active window before.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("window " + std::to_string(round + 1));
    const xcb_window_t other = ActivateOtherOver(session, *session.FindRole(kCreature));
    EXPECT_TRUE(session.WaitUntil([&] { return session.StackedAbove(creature.id, other); }, 1s))
        << "the creature is not in front";
    // A second of ticks: it stays in front, and never asks for the user.
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(20ms);
      ASSERT_FALSE(session.HasState(creature.id, "_NET_WM_STATE_DEMANDS_ATTENTION")) << "after " << i * 20 << " ms";
      ASSERT_TRUE(session.StackedAbove(creature.id, other)) << "after " << i * 20 << " ms";
    }
    // fluxbox at times hands the keyboard to a window of its own after an activation.
    EXPECT_NE(session.InputFocus(), creature.id) << "the creature took the keyboard";
  }
  if (Managed()) {
    const std::vector<xcb_window_t> clients = session.ClientList();
    EXPECT_NE(std::find(clients.begin(), clients.end(), creature.id), clients.end()) << "no taskbar entry";
  }
  EXPECT_TRUE(session.HasIcon(creature.id));
  session.Screenshot("above-" + (Managed() ? GetParam() : std::string("bare")));
}

TEST_P(AboveOnX, ItsMenuAndDialogStayAboveItWithTheirTypeAndIcon) {
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const xcb_window_t creature = session.FindRole(kCreature)->id;
  const xcb_window_t other = ActivateOtherOver(session, *session.FindRole(kCreature));
  // A click lands on the creature once it is in front again, which its next tick brings about.
  ASSERT_TRUE(session.WaitUntil([&] { return session.StackedAbove(creature, other); }, 1s));

  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const std::vector<XWindowInfo> popups = session.Popups();
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(session.WindowType(popups.front().id), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));

  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "v", kVersion));
  const XWindowInfo version = *session.FindRole(kVersion);
  EXPECT_TRUE(session.HasIcon(version.id)) << "the Version dialog has no icon";
  // The creature's ticks go on under the dialog; it never climbs over it.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(session.StackedAbove(version.id, creature)) << "after " << i * 20 << " ms";
  }
  EXPECT_FALSE(session.HasState(creature, "_NET_WM_STATE_DEMANDS_ATTENTION"));
}

// A pager redraws its picture of the desk at every move of a window it shows: the swaying
// creature is left out of pagers, and stays in the taskbar with its keep-above state.
TEST_P(AboveOnX, StaysInTheTaskbarButOutOfPagers) {
  if (!Managed()) GTEST_SKIP() << "only window managers keep states";
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const xcb_window_t creature = session.FindRole(kCreature)->id;
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        return session.HasState(creature, "_NET_WM_STATE_SKIP_PAGER") &&
               session.HasState(creature, "_NET_WM_STATE_ABOVE");
      },
      5s))
      << "not left out of pagers, or not kept above";
  EXPECT_FALSE(session.HasState(creature, "_NET_WM_STATE_SKIP_TASKBAR"));
  // A manager may list a new window a little after it has mapped it.
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        const std::vector<xcb_window_t> clients = session.ClientList();
        return std::find(clients.begin(), clients.end(), creature) != clients.end();
      },
      5s))
      << "no taskbar entry";
}

TEST_P(AboveOnX, TakesTheKeepAboveStateBackWhenItIsTakenAway) {
  if (!Managed()) GTEST_SKIP() << "only window managers keep states";
  XSession session(On(GetParam()));
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  const xcb_window_t creature = session.FindRole(kCreature)->id;
  ASSERT_TRUE(session.WaitUntil([&] { return session.HasState(creature, "_NET_WM_STATE_ABOVE"); }, 5s));

  // A pager (or the manager's own window menu) takes the state away; the changes of the
  // window's states are counted on a connection of their own.
  xcb_connection_t* c = xcb_connect(session.Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  pom::x::XAtoms atom(c);
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, creature, XCB_CW_EVENT_MASK, &mask);
  xcb_client_message_event_t remove{};
  remove.response_type = XCB_CLIENT_MESSAGE;
  remove.format = 32;
  remove.window = creature;
  remove.type = state;
  remove.data.data32[0] = pom::x::kStateRemove;
  remove.data.data32[1] = atom("_NET_WM_STATE_ABOVE");
  remove.data.data32[3] = pom::x::kFromPager;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&remove));
  xcb_flush(c);
  int changes = 0;
  const bool back = session.WaitUntil(
      [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
          if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
              reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == state) {
            ++changes;
          }
          free(e);
        }
        // Taken away, then asked for again.
        return changes >= 2 && session.HasState(creature, "_NET_WM_STATE_ABOVE");
      },
      3s);
  xcb_disconnect(c);
  // icewm turns the pager's request away: nothing changes, the state stays.
  if (changes == 0) {
    EXPECT_TRUE(session.HasState(creature, "_NET_WM_STATE_ABOVE"));
    return;
  }
  EXPECT_TRUE(back) << changes << " changes of the states";
}

INSTANTIATE_TEST_SUITE_P(Desktop, AboveOnX,
                         ::testing::Values("", "icewm", "xfwm4", "openbox", "metacity", "marco", "mutter", "kwin_x11",
                                           "fluxbox", "muffin"),
                         [](const auto& info) { return info.param.empty() ? std::string("BareServer") : info.param; });

}  // namespace
