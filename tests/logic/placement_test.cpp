// The creature's set-up and pointer arithmetic, and the hit-test decision.
#include <cstdlib>
#include <set>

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

// Whatever number the generator gives, the creature shows one of its seven faces, and over the
// numbers each face comes as often: seven numbers in a row show the seven faces once each, at the
// start of the range, at the end of a 15-bit generator's and at the end of this library's.
TEST(Placement, EveryRandomNumberPicksAFaceAndEachFaceComesAsOften) {
  for (const long long first : {0LL, 32767LL - 6, static_cast<long long>(RAND_MAX) - 6}) {
    std::set<int> faces;
    for (long long r = first; r < first + 7; ++r) {
      const int face = FaceIndex(static_cast<int>(r));
      EXPECT_GE(face, 0) << "r = " << r;
      EXPECT_LT(face, 7) << "r = " << r;
      faces.insert(face);
    }
    EXPECT_EQ(faces.size(), 7u) << "seven numbers from " << first;
  }
}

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
