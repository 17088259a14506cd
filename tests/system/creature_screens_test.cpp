// The creature on a desktop that is the primary monitor, wherever it stands on the screen, and
// when the monitors change while it runs; on the headless backend.
#include <vector>

#include "creature/creature_dlg.h"
#include "tests/support/creature_fixture.h"

namespace {

constexpr RECT kLeft{0, 0, 1024, 768};
constexpr RECT kRight{1024, 0, 2944, 1080};

class CreatureScreens : public CreatureFixture {};

TEST_F(CreatureScreens, RestsAtTheCentreOfAPrimaryMonitorRightOfAnother) {
  ui.screen = kRight;
  ui.monitors = {kLeft, kRight};
  ui.Tick();
  Check([this] {
    EXPECT_EQ(dialog.m_screenRect, CRect(kRight));
    EXPECT_EQ(dialog.m_windowRect, CRect(1984, 540, 2041, 597));
    EXPECT_EQ(WindowRect(), CRect(2013, 540, 2070, 597));
  });
  EXPECT_EQ(Run(), 1);
}

struct Change {
  const char* name;
  RECT primaryBefore;
  std::vector<RECT> before;
  RECT primaryAfter;
  std::vector<RECT> after;
  bool hidden;         // a countdown hides the creature meanwhile
  CRect restingAfter;  // where it rests once the change is handled
};

// The creature has had one tick, which left it 29 pixels right of its resting place.
const Change kChanges[] = {
    {"its monitor unplugged: to the centre of the one left",
     kRight,
     {kLeft, kRight},
     kLeft,
     {kLeft},
     false,
     CRect(512, 384, 569, 441)},
    {"a lower resolution: to the centre of the smaller desktop",
     {0, 0, 3840, 2160},
     {},
     {0, 0, 1920, 1080},
     {},
     false,
     CRect(960, 540, 1017, 597)},
    {"the same while a countdown hides it", kRight, {kLeft, kRight}, kLeft, {kLeft}, true, CRect(512, 384, 569, 441)},
    {"another monitor docked: it stays", kLeft, {}, kLeft, {kLeft, kRight}, false, CRect(512, 384, 569, 441)},
    // Still wholly on a monitor, it stays: the jumps at the new desktop's edges bring it over.
    {"the other monitor made primary: it stays",
     kLeft,
     {kLeft, kRight},
     kRight,
     {kLeft, kRight},
     false,
     CRect(512, 384, 569, 441)},
};

TEST(CreatureScreensChange, AChangeOfTheMonitorsIsTakenAndACreatureLeftOffThemComesBack) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    CreatureWorld world;
    CCreatureDlg& creature = world.creature;
    world.ui.screen = c.primaryBefore;
    world.ui.monitors = c.before;
    world.ui.Tick();
    CRect placeBefore;
    world.ui.Then([&] {
      creature.GetWindowRect(&placeBefore);
      if (c.hidden) {
        creature.m_waitMinutes = 5;
        creature.ArmCountdown();
      }
    });
    world.ui.ChangeMonitors(c.primaryAfter, c.after);
    world.ui.Then([&] {
      EXPECT_EQ(creature.m_screenRect, CRect(c.primaryAfter));
      EXPECT_EQ(creature.m_windowRect, c.restingAfter);
      // The window itself is moved by the next tick, as at set-up.
      CRect place;
      creature.GetWindowRect(&place);
      EXPECT_EQ(place, placeBefore);
      EXPECT_EQ(creature.IsWindowVisible(), !c.hidden);
    });
    world.ui.Then([&] { creature.PostMessage(WM_COMMAND, IDM_EXIT, 0); });
    EXPECT_EQ(world.Run(), 1);
  }
}

}  // namespace
