// The creature's set-up and pointer arithmetic, and the hit-test decision.
#include <gtest/gtest.h>

#include "creature/placement.h"
#include "platform/constants.h"
#include "tests/support/printers.h"

namespace {

TEST(Placement, RestingPlaceIsTheScreenCentreWithTruncatingHalves) {
  EXPECT_EQ(RestingPlace(CRect(0, 0, 57, 57), CRect(0, 0, 1024, 768)), CRect(512, 384, 569, 441));
  EXPECT_EQ(RestingPlace(CRect(0, 0, 57, 57), CRect(0, 0, 1023, 767)), CRect(511, 383, 568, 440));
}

TEST(Placement, RegionUsesTheWidthForTheBottomAndStartsAtRowOne) {
  EXPECT_EQ(RegionBounds(57), CRect(0, 1, 57, 57));
  EXPECT_EQ(RegionBounds(80), CRect(0, 1, 80, 80));
}

TEST(Placement, FaceIndexCoversTheSevenFaces) {
  const int cases[][2] = {{0, 0}, {6, 6}, {7, 0}, {13, 6}, {32767, 32767 % 7}, {2147483647, 2147483647 % 7}};
  for (const auto& c : cases) EXPECT_EQ(FaceIndex(c[0]), c[1]) << "r = " << c[0];
}

TEST(Placement, MenuOpensAtTheStoredCentre) {
  EXPECT_EQ(MenuPoint(CRect(512, 384, 569, 441)), CPoint(540, 412));
  EXPECT_EQ(MenuPoint(CRect(-57, -57, 0, 0)), CPoint(-29, -29));
}

TEST(Placement, MinimisedIconIsCentredWithTruncation) {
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

TEST(Placement, HitTestDecision) {
  const UINT client = HTCLIENT, caption = HTCAPTION, nowhere = HTNOWHERE;
  const HitCase cases[] = {
      {client, FALSE, caption, true, true},    {caption, FALSE, caption, true, false},
      {nowhere, FALSE, nowhere, true, false},  {client, TRUE, client, false, false},
      {caption, TRUE, caption, false, false},  {nowhere, TRUE, nowhere, false, false},
  };
  for (const HitCase& c : cases) {
    const HitDecision d = DecideHitTest(c.system, c.ncRightDown);
    EXPECT_EQ(d.code, c.code) << "system " << c.system << ", right down " << c.ncRightDown;
    EXPECT_EQ(d.rebase, c.rebase) << "system " << c.system << ", right down " << c.ncRightDown;
    EXPECT_EQ(d.hover, c.hover) << "system " << c.system << ", right down " << c.ncRightDown;
  }
}

}  // namespace
