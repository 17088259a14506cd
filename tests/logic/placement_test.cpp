// The creature's set-up and pointer arithmetic, and the hit-test decision.
#include <gtest/gtest.h>

#include "creature/placement.h"
#include "platform/constants.h"
#include "tests/support/printers.h"

namespace {

// It is the window's top left corner that goes to the centre, not its middle: 1024 / 2 = 512 and
// 768 / 2 = 384, with the size of 57 kept. On the odd screen 1023 / 2 gives 511.
TEST(Placement, RestingPlaceIsTheScreenCentreWithTruncatingHalves) {
  EXPECT_EQ(RestingPlace(CRect(0, 0, 57, 57), CRect(0, 0, 1024, 768)), CRect(512, 384, 569, 441));
  EXPECT_EQ(RestingPlace(CRect(0, 0, 57, 57), CRect(0, 0, 1023, 767)), CRect(511, 383, 568, 440));
}

// The one argument serves as both right and bottom, while the top stays at 1, so the region is one
// row less high than it is wide.
TEST(Placement, RegionUsesTheWidthForTheBottomAndStartsAtRowOne) {
  EXPECT_EQ(RegionBounds(57), CRect(0, 1, 57, 57));
  EXPECT_EQ(RegionBounds(80), CRect(0, 1, 80, 80));
}

struct FaceCase {
  int random;
  int face;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaceCase; otherwise a failure would show the parameter as raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) { *os << "r = " << c.random << " gives face " << c.face; }

class FaceIndexOf : public ::testing::TestWithParam<FaceCase> {};

// The face is the remainder by 7: 32767 = 7 * 4681 gives 0, and 2147483647 leaves 1.
TEST_P(FaceIndexOf, ARandomNumberPicksOneOfTheSevenFaces) { EXPECT_EQ(FaceIndex(GetParam().random), GetParam().face); }

// Each face once, the wrap after the seventh, and the largest numbers the generator gives.
INSTANTIATE_TEST_SUITE_P(Placement, FaceIndexOf,
                         ::testing::Values(FaceCase{0, 0}, FaceCase{1, 1}, FaceCase{2, 2}, FaceCase{3, 3},
                                           FaceCase{4, 4}, FaceCase{5, 5}, FaceCase{6, 6}, FaceCase{7, 0},
                                           FaceCase{13, 6}, FaceCase{14, 0}, FaceCase{32766, 6}, FaceCase{32767, 0},
                                           FaceCase{2147483646, 0}, FaceCase{2147483647, 1}));

TEST(Placement, MenuOpensAtTheStoredCentre) {
  EXPECT_EQ(MenuPoint(CRect(512, 384, 569, 441)), CPoint(540, 412));
  // Halving the sum -57 with truncation would give -28. The expected -29 is the left edge plus
  // half the width, -57 + 28.
  EXPECT_EQ(MenuPoint(CRect(-57, -57, 0, 0)), CPoint(-29, -29));
}

TEST(Placement, MinimisedIconIsCentredWithTruncation) {
  // One is added before halving: (57 - 32 + 1) / 2 = 13, where 25 / 2 would give 12. In the next
  // line -31 / 2 truncates to -15.
  EXPECT_EQ(IconPosition(57, 57, 32, 32), CPoint(13, 13));
  EXPECT_EQ(IconPosition(0, 0, 32, 32), CPoint(-15, -15));
}

struct HitCase {
  UINT system;
  BOOL ncRightDown;
  UINT code;
  bool rebase;
  bool hover;
};

// With the right button up, a client hit is turned into a caption hit, by which Windows lets a
// window be dragged, and only that case counts as hovering. With the button down the system's code
// passes unchanged, with neither rebase nor hover.
TEST(Placement, HitTestDecision) {
  const UINT client = HTCLIENT, caption = HTCAPTION, nowhere = HTNOWHERE;
  const HitCase cases[] = {
      {client, FALSE, caption, true, true},   {caption, FALSE, caption, true, false},
      {nowhere, FALSE, nowhere, true, false}, {client, TRUE, client, false, false},
      {caption, TRUE, caption, false, false}, {nowhere, TRUE, nowhere, false, false},
  };
  for (const HitCase& c : cases) {
    const HitDecision d = DecideHitTest(c.system, c.ncRightDown);
    EXPECT_EQ(d.code, c.code) << "system " << c.system << ", right down " << c.ncRightDown;
    EXPECT_EQ(d.rebase, c.rebase) << "system " << c.system << ", right down " << c.ncRightDown;
    EXPECT_EQ(d.hover, c.hover) << "system " << c.system << ", right down " << c.ncRightDown;
  }
}

}  // namespace
