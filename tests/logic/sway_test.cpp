// The placement step: sway, dodge and the jumps at the screen's edges.
#include <climits>

#include <gtest/gtest.h>

#include "creature/sway.h"
#include "tests/support/printers.h"

namespace {

// Checks one tick of the creature's movement as pure arithmetic, from the tick count, stored
// rectangle, pointer, hover flag and screen to a target and a new stored rectangle. The shift
// table and counter wrap come first, since the worked examples build on those shifts. The same
// examples are then repeated with everything moved to other screen origins, and the last test
// covers windows and screens of awkward sizes.
const CRect kScreen(0, 0, 1024, 768);

TEST(SwayShift, EveryRemainderTruncatesTowardZero) {
  // cos(2r * 3.1415926535 / 50) * 30, truncated; no product lies near an integer.
  const int expected[kSwayPeriod] = {30,  29,  29,  27,  26,  24,  21,  19,  16,  12,  9,   5,   1,
                                     -1,  -5,  -9,  -12, -16, -19, -21, -24, -26, -27, -29, -29, -30,
                                     -29, -29, -27, -26, -24, -21, -19, -16, -12, -9,  -5,  -1,  1,
                                     5,   9,   12,  16,  19,  21,  24,  26,  27,  29,  29};
  for (int r = 0; r < kSwayPeriod; ++r) {
    EXPECT_EQ(SwayShift(r), expected[r]) << "r = " << r;
    // Whole periods drop out, so only the remainder of the count matters.
    EXPECT_EQ(SwayShift(r + 7 * kSwayPeriod), expected[r]) << "t = " << r + 7 * kSwayPeriod;
    // A negative count keeps the sign in its remainder; the cosine is even.
    EXPECT_EQ(SwayShift(-r), expected[r]) << "t = " << -r;
  }
}

TEST(SwayShift, CounterWrapsToNegativeValues) {
  EXPECT_EQ(NextTick(0), 1);
  // The step past INT_MAX has to wrap by rule, because plain signed addition would overflow, which
  // C++ leaves undefined.
  EXPECT_EQ(NextTick(INT_MAX), INT_MIN);
  EXPECT_EQ(NextTick(-1), 0);
  // INT_MIN % 50 is -48: the same shift as 48.
  EXPECT_EQ(SwayShift(INT_MIN), SwayShift(48));
}

struct SwayCase {
  const char* name;
  int t;
  CRect stored;
  POINT pointer;
  int hover;
  // The stored rectangle with this tick's sway and dodge added, even where that crosses an edge.
  CRect target;
  // The stored rectangle after the tick: sway and dodge leave it alone, and only an edge jump
  // moves it.
  CRect next;
};

// Tick 50 shifts by 30 and tick 25 by -30; a dodge is 5 up or down. Off the left edge, 10 - 30 =
// -20 lies outside, so the stored left side jumps half a screen, 10 + 512 = 522, while the target
// stays at -20. The centre line of 384 to 441 is 412: a pointer at 412 sends the window down, one
// at 413 sends it up.
const SwayCase kCases[] = {
    {"centre, full sway right", 50, {512, 384, 569, 441}, {0, 0}, 0, {542, 384, 599, 441}, {512, 384, 569, 441}},
    {"first tick after set-up", 1, {512, 384, 569, 441}, {0, 0}, 0, {541, 384, 598, 441}, {512, 384, 569, 441}},
    {"off the left edge", 25, {10, 100, 67, 157}, {0, 0}, 0, {-20, 100, 37, 157}, {522, 100, 579, 157}},
    {"off the right edge", 50, {1000, 100, 1057, 157}, {0, 0}, 0, {1030, 100, 1087, 157}, {488, 100, 545, 157}},
    {"dodging down off the bottom",
     50,
     {500, 740, 557, 797},
     {520, 700},
     1,
     {530, 745, 587, 802},
     {500, 356, 557, 413}},
    {"pointer below the centre line dodges up",
     50,
     {512, 384, 569, 441},
     {540, 413},
     1,
     {542, 379, 599, 436},
     {512, 384, 569, 441}},
    {"pointer on the centre line dodges down",
     50,
     {512, 384, 569, 441},
     {540, 412},
     1,
     {542, 389, 599, 446},
     {512, 384, 569, 441}},
    {"no hover, no dodge wherever the pointer is",
     50,
     {512, 384, 569, 441},
     {540, 900},
     0,
     {542, 384, 599, 441},
     {512, 384, 569, 441}},
    {"dodging up off the top", 50, {512, 2, 569, 59}, {540, 50}, 1, {542, -3, 599, 54}, {512, 386, 569, 443}},
    {"near the left edge stays inside", 25, {35, 100, 92, 157}, {0, 0}, 0, {5, 100, 62, 157}, {35, 100, 92, 157}},
    {"touching the right edge is inside",
     50,
     {964, 100, 994, 157},
     {0, 0},
     0,
     {994, 100, 1024, 157},
     {964, 100, 994, 157}},
};

// Works on its own copy, so the shared examples stay as they are for the next origin.
CRect Moved(CRect r, POINT by) {
  r.OffsetRect(by.x, by.y);
  return r;
}

TEST(ComputeSway, WorkedExamples) {
  for (const SwayCase& c : kCases) {
    const SwayResult r = ComputeSway(c.t, c.stored, c.pointer, c.hover, kScreen);
    EXPECT_EQ(r.target, c.target) << c.name;
    EXPECT_EQ(r.stored, c.next) << c.name;
  }
}

TEST(ComputeSway, OnAPrimaryMonitorBesideAnotherEveryExampleMovesWithIt) {
  // The primary monitor right of another, below another, and both.
  const POINT corners[] = {{1024, 0}, {0, 1080}, {1920, 312}};
  // Edges must be measured from the screen's own corner, not from zero. With the origin at x =
  // 1024 the target at -20 becomes 1004, which is positive yet still off the left edge.
  for (const POINT o : corners) {
    for (const SwayCase& c : kCases) {
      const POINT pointer{c.pointer.x + o.x, c.pointer.y + o.y};
      const SwayResult r = ComputeSway(c.t, Moved(c.stored, o), pointer, c.hover, Moved(kScreen, o));
      EXPECT_EQ(r.target, Moved(c.target, o)) << c.name << " at (" << o.x << ", " << o.y << ")";
      EXPECT_EQ(r.stored, Moved(c.next, o)) << c.name << " at (" << o.x << ", " << o.y << ")";
    }
  }
}

TEST(ComputeSway, EdgeTestsAreIndependentAndLookAtTheTarget) {
  // A window wider than the screen crosses both side edges: both jumps apply and cancel out.
  const SwayResult wide = ComputeSway(25, CRect(10, 100, 1100, 157), POINT{0, 0}, 0, kScreen);
  EXPECT_EQ(wide.stored, CRect(10, 100, 1100, 157));
  // An odd screen halves with truncation, also for the negative jump.
  const SwayResult odd = ComputeSway(50, CRect(1000, 100, 1057, 157), POINT{0, 0}, 0, CRect(0, 0, 1023, 767));
  EXPECT_EQ(odd.stored, CRect(489, 100, 546, 157));
}

}  // namespace
