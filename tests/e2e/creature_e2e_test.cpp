// The built program on a real X server: where the creature stands and how it moves, its shape,
// its answers to the pointer and keys, its menu, its dialogs; without and with a window manager.
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "creature/sway.h"
#include "platform/gdi.h"
#include "tests/support/printers.h"
#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

class CreatureOnX : public ::testing::TestWithParam<bool> {
 protected:
  CreatureOnX() : session(XSession::Options{.windowManager = GetParam()}) {}

  XWindowInfo StartCreature() {
    session.XDoTool("mousemove 5 5");
    session.StartProgram();
    auto creature = session.WaitForRole(kCreature, 10s);
    if (!creature) throw std::runtime_error("the creature did not appear");
    // The first tick moves it off the origin.
    session.WaitUntil([&] { return Creature().rect.left != 0; }, 5s);
    return *creature;
  }
  XWindowInfo Creature() {
    auto c = session.FindRole(kCreature);
    return c ? *c : XWindowInfo{};
  }
  // Presses the left button on the middle of the body and carries it to `to`, the button held.
  bool Grab(POINT to) {
    const std::string there = std::to_string(to.x) + " " + std::to_string(to.y);
    return RetryUntil("a press on the body carries the creature", 5, [&] {
      const XWindowInfo creature = session.CreatureInPlace().value_or(XWindowInfo{});
      session.PressInWindow(creature.id, XSession::CentreOf(creature), 1);
      session.XDoTool("mousemove " + there);
      if (session.WaitUntil(
              [&] {
                const RECT r = Creature().rect;
                return PtInRect(&r, to) != FALSE;
              },
              5s))
        return true;
      session.XDoTool("mouseup 1");
      session.XDoTool("mousemove 5 5");
      return false;
    });
  }
  void ExitThroughTheMenu() {
    ASSERT_TRUE(session.OpenMenuOf(kCreature));
    const auto status = session.ChooseExitFromTheOpenMenu();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
  }

  XSession session;
};

TEST_P(CreatureOnX, AppearsAtTheScreenCentreAndSwaysOnTheCosine) {
  StartCreature();
  std::set<int> allowed;
  for (int r = 0; r < kSwayPeriod; ++r) allowed.insert(512 + SwayShift(r));
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    const XWindowInfo w = Creature();
    EXPECT_EQ(w.rect.right - w.rect.left, 57);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 57);
    EXPECT_EQ(w.rect.top, 384);
    EXPECT_TRUE(allowed.contains(w.rect.left)) << w.rect.left;
    seen.insert(w.rect.left);
    std::this_thread::sleep_for(13ms);
  }
  EXPECT_GE(seen.size(), 5u);
  session.Screenshot(std::string("creature-") + (GetParam() ? "wm" : "bare"));
  ExitThroughTheMenu();
}

TEST_P(CreatureOnX, IsShapedToExactlyTheEllipse) {
  const XWindowInfo w = StartCreature();
  std::vector<RECT> expected;
  for (const pom::Span& s : pom::EllipseSpans(0, 1, 57, 57)) expected.push_back(RECT{s.x0, s.y, s.x1, s.y + 1});
  std::vector<RECT> rows;
  // The server may merge rows of equal span: compare row by row.
  for (const RECT& r : session.ShapeRectangles(w.id)) {
    for (int y = r.top; y < r.bottom; ++y) rows.push_back(RECT{r.left, y, r.right, y + 1});
  }
  EXPECT_EQ(rows, expected);
  ExitThroughTheMenu();
}

TEST_P(CreatureOnX, ARestingPointerMakesItDodgeAway) {
  StartCreature();
  // A busy window manager may show the window at the origin first and put it in place after:
  // the pointer goes onto it once it sways on its resting line.
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        const RECT r = Creature().rect;
        return r.top == 384 && r.left > 100;
      },
      5s));
  const XWindowInfo creature = Creature();
  const POINT middle = XSession::CentreOf(creature);
  session.PointInWindow(creature.id, POINT{middle.x, middle.y + 10});
  // Below the centre line it dodges up, five pixels a tick, until it no longer touches the pointer.
  EXPECT_TRUE(session.WaitUntil([&] { return Creature().rect.top < 384; }, 2s));
  EXPECT_EQ((384 - Creature().rect.top) % 5, 0);
  session.XDoTool("mousemove 5 5");
  ExitThroughTheMenu();
}

TEST_P(CreatureOnX, IsDraggedByItsBodyAndSwaysWhereDropped) {
  StartCreature();
  ASSERT_TRUE(Grab(POINT{300, 250}));
  const XWindowInfo first = Creature();
  session.XDoTool("mousemove 310 262");
  // One pointer motion, one move of the window.
  ASSERT_TRUE(session.WaitUntil([&] { return Creature().rect.left != first.rect.left; }, 5s));
  const XWindowInfo held = Creature();
  // Released and left at once: a pointer resting on it would make it dodge.
  session.XDoTool("mouseup 1 mousemove 5 5");
  // Released, it sways again.
  ASSERT_TRUE(session.WaitUntil([&] { return Creature().rect.left != held.rect.left; }, 5s));
  const XWindowInfo dropped = Creature();
  // Held under the pointer: it follows the pointer exactly, ticks or not.
  EXPECT_EQ(held.rect.left - first.rect.left, 10);
  EXPECT_EQ(held.rect.top - first.rect.top, 12);
  EXPECT_TRUE(PtInRect(&held.rect, POINT{310, 262}));
  // Then it sways around the place it was dropped.
  EXPECT_NEAR(dropped.rect.left, held.rect.left, 60);
  EXPECT_NEAR(dropped.rect.top, held.rect.top, 20);
  ExitThroughTheMenu();
}

TEST_P(CreatureOnX, JumpsBackByHalfAScreenAtTheLeftEdge) {
  StartCreature();
  // Dropped with its left side at 20 or less, wherever on the body it was held: its sway of 30
  // pixels either way then takes it past the edge.
  ASSERT_TRUE(Grab(POINT{20, 300}));
  session.XDoTool("mouseup 1 mousemove 1000 5");
  // Swaying left past the edge moves its resting place right by half the screen's width.
  EXPECT_TRUE(session.WaitUntil([&] { return Creature().rect.left > 400; }, 3s)) << Creature().rect.left;
  ExitThroughTheMenu();
}

TEST_P(CreatureOnX, EnterOpensTheMenuAndEscapeClosesIt) {
  StartCreature();
  // A click on the body gives it the keyboard.
  const bool opened = RetryUntil("a click and Enter open the menu of the creature", 5, [&] {
    const XWindowInfo creature = session.CreatureInPlace().value_or(XWindowInfo{});
    session.ClickInWindow(creature.id, XSession::CentreOf(creature), 1);
    session.XDoTool("mousemove 5 5");
    if (!session.WaitForKeyboardIn(creature.id, 10s)) return false;
    session.WatchKeyboardGrab();
    session.XDoTool("key Return");
    return session.WaitUntil([&] { return !session.Popups().empty(); }, 10s);
  });
  ASSERT_TRUE(opened);
  session.Screenshot(std::string("menu-") + (GetParam() ? "wm" : "bare"));
  // The menu takes the keyboard a moment after it maps.
  EXPECT_TRUE(session.WaitForKeyboardGrab(5s));
  session.XDoTool("key Escape");
  EXPECT_TRUE(session.WaitUntil([&] { return session.Popups().empty(); }, 5s));
  EXPECT_TRUE(session.ProgramRunning());
  ExitThroughTheMenu();
}

INSTANTIATE_TEST_SUITE_P(Desktop, CreatureOnX, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWindowManager" : "BareServer"; });

}  // namespace
