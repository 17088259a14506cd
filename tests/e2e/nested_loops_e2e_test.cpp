// The creature keeps swaying while its menu, dialogs and boxes (the sound error at the alarm
// too) run their loops, and every one of them stays above it while it sways into them; bare and
// under a window manager. The menu is
// the same whatever command line the program is given.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x/x_reply.h"
#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"
#include "tests/support/wave_file.h"

namespace {

using namespace std::chrono_literals;

class NestedLoopsOnX : public ::testing::TestWithParam<bool> {
 protected:
  NestedLoopsOnX() : session(XSession::Options{.windowManager = GetParam()}) {}

  void Start(const std::vector<std::string>& arguments = {}) {
    session.XDoTool("mousemove 5 5");
    session.StartProgram({}, arguments);
    ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
    ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
    creature = session.FindRole(kCreature)->id;
  }

  // For two seconds the creature goes on moving and the window stays above it.
  void SwaysBelow(xcb_window_t owned, const std::string& what) {
    std::set<long> places;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
      const auto c = session.FindRole(kCreature);
      ASSERT_TRUE(c.has_value()) << what;
      places.insert(c->rect.left);
      ASSERT_TRUE(session.StackedAbove(owned, creature)) << "the creature covers " << what;
    }
    EXPECT_GE(places.size(), 5u) << "the creature stood still under " << what;
    session.Screenshot("nested-" + what + (GetParam() ? "-wm" : "-bare"));
  }

  // Sends the keys again until the condition holds.
  bool Until(const std::string& keys, const std::function<bool()>& condition) {
    return RetryUntil(keys + " takes effect", 5, [&] {
      session.XDoTool(keys);
      return session.WaitUntil(condition, 10s);
    });
  }

  XSession session;
  xcb_window_t creature = XCB_NONE;
};

TEST_P(NestedLoopsOnX, TheCreatureSwaysUnderTheMenuDialogsAndBoxesWhichStayAboveIt) {
  Start();
  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const auto popups = session.Popups();
  ASSERT_FALSE(popups.empty()) << "the menu closed as soon as it opened";
  SwaysBelow(popups.front().id, "menu");
  ASSERT_TRUE(Until("key Escape", [&] { return session.Popups().empty(); }));

  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "v", kVersion));
  session.XDoTool("mousemove 5 5");
  SwaysBelow(session.FindRole(kVersion)->id, "version");
  ASSERT_TRUE(Until("key Return", [&] { return !session.FindRole(kVersion); }));

  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  session.XDoTool("mousemove 5 5");
  SwaysBelow(session.FindRole(kSettings)->id, "settings");
  // A wait out of range brings the warning box.
  session.XDoTool("key ctrl+a");
  session.XDoTool("type 99999");
  ASSERT_TRUE(Until("key Return", [&] { return session.FindName(kWarningTitle).has_value(); }));
  SwaysBelow(session.FindName(kWarningTitle)->id, "warning");
  ASSERT_TRUE(Until("key Return", [&] { return !session.FindName(kWarningTitle); }));

  // The keyboard is back in the settings dialog before the WAV box is ticked.
  const xcb_window_t settings = session.FindRole(kSettings)->id;
  ASSERT_TRUE(session.WaitUntil([&] { return session.InputFocus() == settings; }, 5s));
  session.XDoTool("key ctrl+a");
  session.XDoTool("type 1");
  // The WAV box ticked, the browse button opens the file dialog.
  session.XDoTool("key alt+w");
  ASSERT_TRUE(Until("key alt+r", [&] { return session.FindName(kBrowseTitle).has_value(); }));
  SwaysBelow(session.FindName(kBrowseTitle)->id, "file-dialog");
  ASSERT_TRUE(Until("key Escape", [&] { return !session.FindName(kBrowseTitle); }));
  ASSERT_TRUE(Until("key Escape", [&] { return !session.FindRole(kSettings); }));
}

TEST_P(NestedLoopsOnX, TheCreatureSwaysUnderTheSoundErrorBoxAtTheAlarm) {
  // A minute's wait and a WAV file that no audio output can play.
  const WaveFormat format{1, 22050, 16};
  session.Dir().Write("bell.wav", WaveFile(format, Samples(format, 0.3)));
  session.Dir().Write("po.x", "[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n" + session.Dir().File("bell.wav") + "\r\n");
  session.XDoTool("mousemove 5 5");
  session.StartProgram({"SDL_AUDIODRIVER=none-such"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  creature = session.FindRole(kCreature)->id;
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  session.XDoTool("mousemove 5 5");
  ASSERT_TRUE(Until("key Return", [&] { return !session.FindRole(kSettings); }));
  // The box: a window of the program that is none of its dialogs.
  std::optional<XWindowInfo> box;
  auto findBox = [&] {
    for (const XWindowInfo& w : session.Windows()) {
      if (w.role.empty() && !w.overrideRedirect && w.rect.right - w.rect.left > 50) box = w;
    }
    return box.has_value();
  };
  ASSERT_TRUE(session.WaitUntil(findBox, 75s)) << "no sound error box at the alarm";
  SwaysBelow(box->id, "sound-error");
  ASSERT_TRUE(Until("key Return", [&] {
    box.reset();
    return !findBox();
  }));
}

TEST_P(NestedLoopsOnX, AToolkitOptionOnTheCommandLineChangesNothing) {
  // Taken by the toolkit, -platform offscreen would show nothing on this display.
  Start({"-reverse", "-style", "windows", "-platform", "offscreen"});
  ASSERT_TRUE(session.OpenMenuOf(kCreature));
  const XWindowInfo menu = session.Popups().front();
  xcb_connection_t* c = session.Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto pointer = pom::x::Take(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
  ASSERT_TRUE(pointer);
  // A mirrored menu would open to the left of the pointer; this one opens at it, to its right.
  EXPECT_GE(menu.rect.left, pointer->root_x - 2) << "the menu opened mirrored";
  session.Screenshot(std::string("menu-reverse") + (GetParam() ? "-wm" : "-bare"));
}

INSTANTIATE_TEST_SUITE_P(Desktop, NestedLoopsOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderIcewm" : "BareServer"; });

}  // namespace
