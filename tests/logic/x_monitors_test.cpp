// The monitors RandR lists, as the desktop takes them: the primary one first, each cut to the
// screen, the whole screen when none is left.
#include <gtest/gtest.h>

#include <vector>

#include "platform/x/x_monitors.h"
#include "tests/support/printers.h"

namespace {

// Feeds lists of monitor rectangles, a primary index and a screen size to the desktop's monitor
// selection and compares the resulting list. Order is part of the result, so the comparison goes
// position by position. The rows cover reordering, clipping and the fallback to the whole screen.
struct Row {
  const char* what;
  std::vector<RECT> listed;
  int primary;
  RECT screen;
  std::vector<RECT> expected;
};

bool Same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  // Checked first, so that the loop can index both lists.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (CRect(a[i]) != CRect(b[i])) return false;
  }
  return true;
}

TEST(DesktopMonitors, ThePrimaryComesFirstAndEachIsCutToTheScreen) {
  const RECT left{0, 0, 1024, 768};
  const RECT right{1024, 0, 2944, 1080};
  const RECT screen{0, 0, 2944, 1080};
  // A primary of -1 means none. A screen 1024 wide leaves nothing of the right monitor, which
  // starts at 1024; one 2000 wide cuts it to 1024 to 2000.
  const Row rows[] = {
      {"the primary listed second", {left, right}, 1, screen, {right, left}},
      {"none primary: as listed", {left, right}, -1, screen, {left, right}},
      {"nothing listed: the screen", {}, -1, screen, {screen}},
      {"the screen shrunk under the second", {left, right}, 1, {0, 0, 1024, 768}, {left}},
      {"the screen shrunk across the second", {left, right}, 1, {0, 0, 2000, 1080}, {{1024, 0, 2000, 1080}, left}},
      {"none left on the screen: the screen", {right}, 0, {0, 0, 800, 600}, {{0, 0, 800, 600}}},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(Same(pom::x::DesktopMonitors(r.listed, r.primary, r.screen), r.expected)) << r.what;
  }
}

}  // namespace
