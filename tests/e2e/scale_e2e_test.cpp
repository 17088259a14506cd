// A high-resolution screen: at factor 2 the creature, its shape and its motion are twice as
// large in screen pixels, while its own arithmetic stays in its pixels at factor 1.
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "creature/sway.h"
#include "platform/gdi.h"
#include "tests/support/printers.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// One way of asking for factor 2: variables passed to the program at its start, or text set as the
// session's resources beforehand; empty resources are not set at all.
struct ScaleSetting {
  const char* name;
  std::vector<std::string> environment;
  std::string resources;
};

class ScaledCreature : public ::testing::TestWithParam<ScaleSetting> {};

TEST_P(ScaledCreature, DrawsEveryPixelTwiceAndSwaysInItsOwnPixels) {
  XSession session(XSession::Options{.width = 2048, .height = 1536});
  if (!GetParam().resources.empty()) session.SetResources(GetParam().resources);
  session.XDoTool("mousemove 5 5");
  session.StartProgram(GetParam().environment);
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));

  // The 2048 x 1536 screen is 1024 x 768 in the creature's pixels, so it rests at 512, 384. The
  // sway is added before doubling: a shift of 3 would give 2 * 515 = 1030, and an odd left edge
  // always fails.
  std::set<int> allowed;
  for (int r = 0; r < kSwayPeriod; ++r) allowed.insert(2 * (512 + SwayShift(r)));
  for (int i = 0; i < 20; ++i) {
    const XWindowInfo w = *session.FindRole(kCreature);
    EXPECT_EQ(w.rect.right - w.rect.left, 114);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 114);
    EXPECT_EQ(w.rect.top, 768);
    EXPECT_TRUE(allowed.contains(w.rect.left)) << w.rect.left;
    std::this_thread::sleep_for(11ms);
  }

  // Each span becomes two rows one pixel high, with its ends doubled: row 10 from 20 to 37 gives
  // rows 20 and 21 from 40 to 74.
  std::vector<RECT> expected;
  for (const pom::Span& s : pom::EllipseSpans(0, 1, 57, 57)) {
    for (int dy = 0; dy < 2; ++dy) expected.push_back(RECT{s.x0 * 2, s.y * 2 + dy, s.x1 * 2, s.y * 2 + dy + 1});
  }
  // The server may join equal rows into one taller rectangle, so its answer is cut into single
  // rows before comparing.
  std::vector<RECT> rows;
  for (const RECT& r : session.ShapeRectangles(session.FindRole(kCreature)->id)) {
    for (int y = r.top; y < r.bottom; ++y) rows.push_back(RECT{r.left, y, r.right, y + 1});
  }
  EXPECT_EQ(rows, expected);
  session.Screenshot(std::string("creature-x2-") + GetParam().name);
}

// 192 dots per inch is twice the usual 96, hence factor 2 without the variable.
INSTANTIATE_TEST_SUITE_P(HighResolution, ScaledCreature,
                         ::testing::Values(ScaleSetting{"setting", {"POM_SCALE=2"}, ""},
                                           ScaleSetting{"fontResolution", {}, "Xft.dpi:\t192\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
