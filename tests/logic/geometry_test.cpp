// Dialog units to pixels, and the pixels of an elliptic region.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/dialog_units.h"
#include "platform/display_scale.h"
#include "platform/gdi.h"
#include "platform/monitors.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

namespace {

// Checks the integer arithmetic that places things on the screen, with expected values worked out
// by hand. It goes from rounding and dialog units to the rows of an elliptic region, then to floor
// division, placing a window over its owner and choosing a monitor. The functions get plain
// numbers and rectangles; only the owner test touches shared state, because an owner has to be
// registered to count.
TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  // Columns are the two factors, the divisor and the result. 2*7/4 is 3.5 and gives 4, -3*6/4 is
  // -4.5 and gives -5, and a divisor of 0 gives -1.
  const int cases[][4] = {{167, 7, 4, 292}, {143, 13, 8, 232}, {2, 7, 4, 4},  {1, 6, 4, 2},
                          {3, 6, 4, 5},     {-3, 6, 4, -5},    {5, 13, 8, 8}, {1, 1, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(pom::MulDiv(c[0], c[1], c[2]), c[3]) << c[0] << "*" << c[1] << "/" << c[2];
}

TEST(DialogUnits, AverageWidthRoundsTheLettersAverage) {
  // 52 letters 7.1 pixels wide on average make 369 pixels: 7.
  EXPECT_EQ(pom::AverageCharWidth(369), 7);
  EXPECT_EQ(pom::AverageCharWidth(52 * 6), 6);
  // 338/52 is exactly 6.5 and rounds up to 7; one pixel less, 337/52, is about 6.48 and stays 6.
  EXPECT_EQ(pom::AverageCharWidth(52 * 6 + 26), 7);
  EXPECT_EQ(pom::AverageCharWidth(52 * 6 + 25), 6);
}

TEST(DialogUnits, TemplateRectanglesForAKnownFont) {
  const pom::BaseUnits units{7, 13};
  // The settings dialog, 177 x 107 units, and its OK button at (118, 10), 50 x 14.
  const RECT dialog = pom::MapDialogRect(RECT{0, 0, 177, 107}, units);
  EXPECT_EQ(dialog.right, 310);
  EXPECT_EQ(dialog.bottom, 174);
  // Each edge is scaled by itself, horizontally by 7/4 and vertically by 13/8. The right edge is
  // 168*7/4 = 294; scaling the width of 50 instead would give 88, and 207 + 88 = 295.
  const RECT ok = pom::MapDialogRect(RECT{118, 10, 168, 24}, units);
  EXPECT_EQ(ok.left, 207);
  EXPECT_EQ(ok.top, 16);
  EXPECT_EQ(ok.right, 294);
  EXPECT_EQ(ok.bottom, 39);
}

TEST(EllipseSpans, CreatureRegionIsTheEllipseOfRowOneToFiftySix) {
  // The right and bottom edges are exclusive: rows 1 to 56 about the centre (28.5, 29), with radii
  // 28.5 and 28.
  const auto spans = pom::EllipseSpans(0, 1, 57, 57);
  ASSERT_EQ(spans.size(), 56u);
  EXPECT_EQ(spans.front().y, 1);
  EXPECT_EQ(spans.back().y, 56);
  int area = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto& s = spans[i];
    const auto& mirror = spans[spans.size() - 1 - i];
    // Symmetric about the centre row and column.
    EXPECT_EQ(s.x1 - s.x0, mirror.x1 - mirror.x0) << "row " << s.y;
    // x1 is one past the last pixel, so mirroring column x0 in a width of 57 gives 57 - x1.
    EXPECT_EQ(s.x0, 57 - s.x1) << "row " << s.y;
    // Every pixel whose centre is inside is kept, and the pixels just outside are not.
    const double v = (s.y + 0.5 - 29.0) / 28.0;
    // Half the ellipse's width at the height of this row's pixel centres. In row 1 it is about
    // 5.36, so the first pixel kept is column 23, whose centre is 5 from the middle, while column
    // 22 is 6 away.
    const double half = 28.5 * std::sqrt(1 - v * v);
    EXPECT_LE(std::abs(s.x0 + 0.5 - 28.5), half) << "row " << s.y;
    if (s.x0 > 0) {
      EXPECT_GT(std::abs(s.x0 - 0.5 - 28.5), half) << "row " << s.y;
    }
    area += s.x1 - s.x0;
  }
  // The middle rows are the full width.
  EXPECT_EQ(spans[27].x0, 0);
  EXPECT_EQ(spans[27].x1, 57);
  // The exact area is about 2507; the tolerance allows for whole pixels along the rim.
  EXPECT_NEAR(area, 3.14159265 * 28.5 * 28, 30);
}

TEST(EllipseSpans, EmptyRectangleHasNoPixels) {
  EXPECT_TRUE(pom::EllipseSpans(0, 0, 0, 0).empty());
  EXPECT_TRUE(pom::EllipseSpans(10, 10, 5, 20).empty());
}

}  // namespace

namespace {

TEST(DisplayScale, FloorDivisionGivesThePixelANegativePositionLiesIn) {
  // Built-in division truncates toward zero and would give -1 here.
  EXPECT_EQ(pom::FloorDiv(-3, 2), -2);
  EXPECT_EQ(pom::FloorDiv(3, 2), 1);
  EXPECT_EQ(pom::FloorDiv(-4, 2), -2);
}

}  // namespace

namespace {

TEST(PlaceOverOwner, CentresOnAVisibleOwnerElseOnTheScreenAndKeepsTheWindowOnIt) {
  struct Row {
    const char* what;
    RECT owner;
    bool visible;
    bool live;
    POINT expected;
  };
  const RECT screen{0, 0, 640, 480};
  const Row rows[] = {
      {"over the owner", {100, 100, 200, 160}, true, true, {100, 80}},
      {"hidden owner: the screen", {100, 100, 201, 161}, false, true, {270, 190}},
      {"no owner: the screen", {100, 100, 201, 161}, true, false, {270, 190}},
      {"near the left and top edges", {-50, -40, 10, 10}, true, true, {0, 0}},
      {"near the right and bottom edges", {600, 450, 700, 500}, true, true, {540, 380}},
  };
  for (const Row& r : rows) {
    HWND__ owner;
    owner.rect = r.owner;
    owner.visible = r.visible;
    // Registration is what makes an owner live: the "no owner" row passes a visible window that
    // was never registered. The owner is a local of this loop, so it is unregistered before it
    // goes out of scope.
    if (r.live) pom::RegisterWindow(&owner);
    const POINT at = pom::PlaceOverOwner(&owner, screen, 100, 100);
    if (r.live) pom::UnregisterWindow(&owner);
    EXPECT_EQ(at.x, r.expected.x) << r.what;
    EXPECT_EQ(at.y, r.expected.y) << r.what;
  }
}

TEST(Monitors, TheOneWithTheLargestPartOfARectangleIsItsMonitor) {
  // The monitors meet at x = 1024. A rectangle from 990 to 1047 has 34 columns on the first and 23
  // on the second; from 1000 to 1048 it has 24 on each, and the lower index wins.
  const RECT monitors[] = {{0, 0, 1024, 768}, {1024, 0, 2944, 1080}};
  struct Row {
    const char* what;
    RECT r;
    int expected;
  } const rows[] = {
      {"wholly on the second", {2000, 500, 2057, 557}, 1},
      {"across both, mostly on the first", {990, 100, 1047, 157}, 0},
      {"across both, mostly on the second", {1000, 100, 1057, 157}, 1},
      {"halves alike: the first", {1000, 100, 1048, 157}, 0},
      {"below the first, beside the second: on neither", {100, 800, 157, 857}, -1},
      {"touching an edge is not on it", {-57, 0, 0, 57}, -1},
  };
  for (const Row& row : rows) EXPECT_EQ(pom::LargestOverlap(row.r, monitors, 2), row.expected) << row.what;
}

}  // namespace
