// The layer looks resources up in the set the program handed over, and in no other.
#include <gtest/gtest.h>

#include "platform/resources.h"

namespace {

const pom::DialogTemplate kDialog{7, false, 0, 0, 0, 0, 10, 10, "d", {9, "f", 400, false, 1}, {}};
const pom::DialogTemplate* const kDialogs[] = {&kDialog};
const pom::MenuTemplate kMenu{8, {}};
const pom::MenuTemplate* const kMenus[] = {&kMenu};
const unsigned char kBytes[] = {'B', 'M'};
const pom::ImageResource kBitmaps[] = {{5, kBytes}};
const pom::ImageResource kIcons[] = {{6, kBytes}};
const pom::ResourceSet kSet{kDialogs, kMenus, kBitmaps, kIcons, nullptr};

// Hands a set of its own to the layer and the program's back afterwards.
class HandedOverSet : public ::testing::Test {
 protected:
  HandedOverSet() : m_program(pom::ProgramResources()) { pom::SetProgramResources(kSet); }
  ~HandedOverSet() override { pom::SetProgramResources(m_program); }

 private:
  const pom::ResourceSet& m_program;
};

TEST_F(HandedOverSet, LookupsFindItsEntriesByNumberAndNothingElse) {
  struct Row {
    const char* what;
    UINT id;
    const void* found;
    const void* expected;
  };
  // clang-format off
  const Row rows[] = {
      {"dialog 7", 7, pom::FindDialogTemplate(7), &kDialog},
      {"dialog 8", 8, pom::FindDialogTemplate(8), nullptr},
      {"menu 8", 8, pom::FindMenuTemplate(8), &kMenu},
      {"menu 7", 7, pom::FindMenuTemplate(7), nullptr},
      {"bitmap 5", 5, pom::FindBitmap(5), &kBitmaps[0]},
      {"bitmap 6", 6, pom::FindBitmap(6), nullptr},
      {"icon 6", 6, pom::FindIcon(6), &kIcons[0]},
      {"icon 5", 5, pom::FindIcon(5), nullptr},
  };
  // clang-format on
  for (const Row& r : rows) EXPECT_EQ(r.found, r.expected) << r.what;
}

}  // namespace
