// The display factor the Qt backend chooses from the settings and the desktop's font resolution.
#include <gtest/gtest.h>

#include "platform/qt/qt_scale.h"

namespace {

struct ScaleCase {
  // Null stands for a setting that is absent, in this field and the next.
  const char* pomScale;
  const char* qtScale;
  int dpi;
  int factor;
};

// The first usable value wins, even over a higher resolution: "1.5" gives 1 at 192 dpi. "0", "abc"
// and "9" are passed over. By resolution, 144 / 96 = 1.5 still gives 1 and 168 / 96 = 1.75 gives
// 2, with 8 as the most.
TEST(DisplayScale, ChosenFromTheSettingThenTheToolkitsFactorThenTheFontResolution) {
  const ScaleCase cases[] = {
      {nullptr, nullptr, 0, 1},   {nullptr, nullptr, 96, 1},  {nullptr, nullptr, 144, 1},  {nullptr, nullptr, 168, 2},
      {nullptr, nullptr, 192, 2}, {nullptr, nullptr, 288, 3}, {"2", nullptr, 96, 2},       {"2", "3", 288, 2},
      {"0", nullptr, 192, 2},     {"abc", "2", 96, 2},        {"9", nullptr, 96, 1},       {nullptr, "1.5", 192, 1},
      {nullptr, "2.0", 96, 2},    {nullptr, "x", 192, 2},     {nullptr, nullptr, 2000, 8},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(pom::qt::ChooseDisplayScale(c.pomScale, c.qtScale, c.dpi), c.factor)
        << (c.pomScale ? c.pomScale : "-") << " " << (c.qtScale ? c.qtScale : "-") << " " << c.dpi;
  }
}

TEST(DisplayScale, ReadsXftDpiFromTheResources) {
  EXPECT_EQ(pom::qt::XftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), 192);
  // A fraction is rounded, and the last line needs no newline. A missing entry or null text gives
  // 0, which the choice above treats as no known resolution.
  EXPECT_EQ(pom::qt::XftDpiFromResources("Xft.dpi: 144.5"), 145);
  EXPECT_EQ(pom::qt::XftDpiFromResources("*.dpi: 192\n"), 0);
  EXPECT_EQ(pom::qt::XftDpiFromResources(nullptr), 0);
}

}  // namespace
