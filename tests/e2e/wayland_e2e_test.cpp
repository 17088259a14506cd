// The creature on a Wayland desktop through XWayland. Under a compositor that refuses an X11
// window's own moves and draws it without its shape (sway): in the compositor's own picture it is
// an ellipse (the corners of its rectangle show what is beneath), it sways there, a right click on
// it opens its menu, it keeps out of its settings dialog's way and Exit ends it; it leaves sway's
// management also when started without the compositor's socket, and started without DISPLAY it
// says where XWayland is. Under one that manages it (kwin_wayland): it sways in its managed
// window, kept above another window the user activates, never asking for attention, and when its
// settings dialog closes the keyboard goes back to it.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "platform/x/x_reply.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// The bounding box of the pixels that differ from the background, the colour of the first pixel.
std::optional<RECT> Drawn(const XSession::Picture& picture) {
  const uint32_t background = picture.At(0, 0);
  RECT box{picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == background) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  if (box.right < 0) return std::nullopt;
  return box;
}

class UnderSway : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* command : {"sway", "grim", "xhost", "setpriv"}) {
      if (!HaveCommand(command)) GTEST_SKIP() << command << " is not installed";
    }
    XSession::Options options;
    options.xwayland = "sway";
    options.width = 640;
    options.height = 480;
    m_session = std::make_unique<XSession>(options);
  }

  std::unique_ptr<XSession> m_session;
};

TEST_F(UnderSway, TheCreatureIsAnEllipseThatSwaysAndOpensItsMenu) {
  XSession& session = *m_session;
  session.XDoTool("mousemove 5 5");
  session.StartProgram({"WAYLAND_DISPLAY=" + session.WaylandDisplay(), "XDG_SESSION_TYPE=wayland"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));

  // Drawn round (not widened to the compositor's least floating width of 75 pixels), and where it
  // moves to: the compositor shows it at two places.
  std::optional<RECT> first;
  std::optional<RECT> moved;
  XSession::Picture picture;
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        picture = session.CompositorPicture();
        // The desktop is painted by a client of the compositor's, maybe after the creature.
        if (picture.At(0, 0) != XSession::kSwayDesktop) return false;
        const auto box = Drawn(picture);
        if (!box || box->right - box->left < 40 || std::abs((box->right - box->left) - (box->bottom - box->top)) > 1) {
          return false;
        }
        if (!first) first = box;
        if (box->left != first->left) moved = box;
        return moved.has_value();
      },
      10s))
      << "first drawn at " << (first ? std::to_string(first->left) : std::string("nowhere"));
  // Inside its rectangle, outside its ellipse: the desktop beneath; its middle is the face.
  const uint32_t background = picture.At(0, 0);
  EXPECT_EQ(picture.At(moved->left, moved->top), background);
  EXPECT_EQ(picture.At(moved->right - 1, moved->bottom - 1), background);
  EXPECT_EQ(picture.At(moved->left + 2, moved->bottom - 3), background);
  EXPECT_NE(picture.At((moved->left + moved->right) / 2, (moved->top + moved->bottom) / 2), background);

  // sway draws the creature, unmanaged, above every managed window: it stands out of sight while
  // its settings dialog is shown, so as not to cover it, and is back once the dialog has gone.
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  EXPECT_TRUE(session.WaitUntil([&] { return !session.FindRole(kCreature).has_value(); }, 5s))
      << "the creature is still shown over the settings dialog";
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings).has_value(); }, 5s));
  ASSERT_TRUE(session.WaitForRole(kCreature, 5s)) << "the creature did not come back after the dialog";

  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const auto status = session.ChooseExitFromTheOpenMenu();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

// The server itself tells that it is XWayland: XWayland before 23.1 (Debian 12 has 22.1) lacks
// the XWAYLAND extension, and a program started from a shell that did not pass on the
// compositor's socket must still sway, drawn with transparent corners, as one that got the
// socket: where sway refuses its moves (before wlroots 0.18), out of sway's management.
struct Started {
  const char* name;
  bool waylandDisplay;
};

class KnownAsXWayland : public UnderSway, public ::testing::WithParamInterface<Started> {};

TEST_P(KnownAsXWayland, TheCreatureSwaysWithTransparentCorners) {
  XSession& session = *m_session;
  session.XDoTool("mousemove 5 5");
  std::vector<std::string> environment{"XDG_SESSION_TYPE=wayland"};
  if (GetParam().waylandDisplay) environment.push_back("WAYLAND_DISPLAY=" + session.WaylandDisplay());
  session.StartProgram(environment);
  const auto creature = session.WaitForRole(kCreature, 10s);
  ASSERT_TRUE(creature);
  // Moves the compositor refuses leave the window where it is on the X server, until it has left
  // the compositor's management.
  std::vector<int> seen;
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        const auto now = session.FindRole(kCreature);
        if (now && std::find(seen.begin(), seen.end(), now->rect.left) == seen.end()) seen.push_back(now->rect.left);
        return seen.size() >= 3;
      },
      10s))
      << "seen at " << seen.size() << " places";
  auto geometry = pom::x::Take(
      xcb_get_geometry_reply(session.Connection(), xcb_get_geometry(session.Connection(), creature->id), nullptr));
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->depth, 32) << "no alpha outside the ellipse";
  session.KillProgram(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Environment, KnownAsXWayland,
                         ::testing::Values(Started{"WithTheCompositorsSocket", true},
                                           Started{"WithoutTheCompositorsSocket", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started where the compositor's socket reached it but DISPLAY did not, the program says that
// DISPLAY is missing and where XWayland is, not that XWayland is not running; also when it finds
// the compositor by its socket in the runtime folder alone.
struct Found {
  const char* name;
  bool byName;  // WAYLAND_DISPLAY names the socket, else only the runtime folder holds it
};

class WithoutDisplay : public UnderSway, public ::testing::WithParamInterface<Found> {};

TEST_P(WithoutDisplay, TheProgramSaysWhereXWaylandIs) {
  const std::string socket = m_session->WaylandDisplay();
  const std::string runtime = socket.substr(0, socket.rfind('/'));
  std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime, "XDG_SESSION_TYPE=wayland"};
  if (GetParam().byName) environment.push_back("WAYLAND_DISPLAY=" + socket.substr(runtime.size() + 1));
  const LoneRun run = RunProgramAlone(environment, 20s);
  ASSERT_TRUE(run.status.has_value()) << run.output;
  EXPECT_EQ(*run.status, 1) << run.output;
  const std::string display = m_session->Display();
  EXPECT_NE(run.output.find("pom: an X display is needed: DISPLAY is not set, though this Wayland session's "
                            "XWayland is at " +
                            display + " (DISPLAY=" + display + " names it)."),
            std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(Socket, WithoutDisplay,
                         ::testing::Values(Found{"NamedByWaylandDisplay", true}, Found{"InTheRuntimeFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program on XWayland under kwin_wayland, as on a KDE Wayland session.
class UnderKWinWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* command : {"kwin_wayland", "dbus-daemon"}) {
      if (!HaveCommand(command)) GTEST_SKIP() << command << " is not installed";
    }
    XSession::Options options;
    options.xwayland = "kwin_wayland";
    options.width = 640;
    options.height = 480;
    m_session = std::make_unique<XSession>(options);
    m_session->XDoTool("mousemove 5 5");
    m_session->StartProgram({"WAYLAND_DISPLAY=" + m_session->WaylandDisplay(), "XDG_SESSION_TYPE=wayland"});
  }

  std::unique_ptr<XSession> m_session;
};

TEST_F(UnderKWinWayland, TheCreatureSwaysManagedAndKeptAboveWithoutAskingForAttention) {
  XSession& session = *m_session;
  const auto creature = session.WaitForRole(kCreature, 10s);
  ASSERT_TRUE(creature);
  // Managed: listed as a taskbar lists windows.
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const auto clients = session.ClientList();
        return std::find(clients.begin(), clients.end(), creature->id) != clients.end();
      },
      5s));
  auto swaysThreeTimes = [&] {
    std::vector<int> seen;
    return session.WaitUntil(
        [&] {
          const auto now = session.FindRole(kCreature);
          if (now && std::find(seen.begin(), seen.end(), now->rect.left) == seen.end()) seen.push_back(now->rect.left);
          return seen.size() >= 3;
        },
        5s);
  };
  ASSERT_TRUE(swaysThreeTimes());

  // Another window over it, activated by the user.
  const xcb_window_t other = session.OpenOtherWindow(RECT{100, 100, 540, 380});
  session.XDoTool("windowactivate " + std::to_string(other));
  ASSERT_TRUE(session.WaitUntil([&] { return session.ActiveWindow() == other; }, 5s));
  EXPECT_TRUE(session.HasState(creature->id, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(
      session.WaitUntil([&] { return session.HasState(creature->id, "_NET_WM_STATE_DEMANDS_ATTENTION"); }, 1500ms));
  // Still managed, and still swaying: the manager's moment of holding it still is no refusal.
  const auto clients = session.ClientList();
  EXPECT_NE(std::find(clients.begin(), clients.end(), creature->id), clients.end());
  EXPECT_TRUE(swaysThreeTimes());
  session.KillProgram(SIGTERM);
}

TEST_F(UnderKWinWayland, ADialogThatClosesGivesTheKeyboardBackToTheCreature) {
  XSession& session = *m_session;
  const auto creature = session.WaitForRole(kCreature, 10s);
  ASSERT_TRUE(creature);
  // Chosen as the active window, it has the keyboard; Enter opens its menu, Settings its dialog.
  session.XDoTool("windowactivate " + std::to_string(creature->id));
  ASSERT_TRUE(session.WaitForKeyboardIn(creature->id, 5s)) << "the creature did not take the keyboard";
  ASSERT_TRUE(session.ChooseFromMenu(
      [&] {
        session.WatchKeyboardGrab();
        session.XDoTool("key Return");
        return session.WaitUntil([&] { return !session.Popups().empty(); }, 3s);
      },
      "s", kSettings));
  session.XDoTool("key Escape");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
  // Closed, it leaves the keyboard with the window that had it: Enter opens the menu again.
  ASSERT_TRUE(session.WaitForKeyboardIn(creature->id, 5s)) << "no window of the program has the keyboard";
  session.WatchKeyboardGrab();
  session.XDoTool("key Return");
  EXPECT_TRUE(session.WaitUntil([&] { return !session.Popups().empty(); }, 3s)) << "Enter opened no menu";
  session.KillProgram(SIGTERM);
}

}  // namespace
