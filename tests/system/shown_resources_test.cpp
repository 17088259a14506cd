// What the resources show once the program has built its windows from them: the version
// dialog's texts byte for byte, and which face picture each face control shows.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "creature/creature_dlg.h"
#include "creature/version_dlg.h"
#include "platform/resources.h"
#include "platform/window_core.h"
#include "res/resource.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class ShownResources : public SystemTest {};

TEST_F(ShownResources, TheVersionDialogShowsItsTextsByteForByte) {
  CVersionDlg version;
  std::string caption;
  std::vector<std::string> texts;
  ui.Then([&] {
    HWND w = ui.InnermostDialog();
    caption = w->text.Bytes();
    for (HWND c : w->children) texts.push_back(c->text.Bytes());
    version.EndDialog(IDOK);
  });
  version.DoModal();
  EXPECT_EQ(caption, "Version Info Pom.exe");
  const std::vector<std::string> expected{
      "OK", "          Pom.exe   Ver 2.13\n\n              2001-04-08\n\n(C) 2001 The Pom authors",
      "",   "Contact: pom-authors@example.org\n\nHome page: https://example.org/pom/",
      "",
  };
  EXPECT_EQ(texts, expected);
}

struct FaceCase {
  const char* name;
  int control;
  UINT bitmap;
  int body;  // palette index of the body colour in the 16-colour picture
};

const FaceCase kFaces[] = {
    {"black", IDC_FACE_BLACK, IDB_FACE_BLACK, 0}, {"red", IDC_FACE_RED, IDB_FACE_RED, 1},
    {"green", IDC_FACE_GREEN, IDB_FACE_GREEN, 2}, {"olive", IDC_FACE_OLIVE, IDB_FACE_OLIVE, 3},
    {"blue", IDC_FACE_BLUE, IDB_FACE_BLUE, 4},    {"purple", IDC_FACE_PURPLE, IDB_FACE_PURPLE, 5},
    {"teal", IDC_FACE_TEAL, IDB_FACE_TEAL, 6},
};

void PrintTo(const FaceCase& f, std::ostream* os) { *os << f.name; }

// The palette index of a pixel of a 4-bit bottom-up bitmap file, from the top-left.
int PixelOf(const pom::ImageResource& image, int x, int y) {
  const auto& b = image.bytes;
  auto u32 = [&](std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
  };
  const std::uint32_t offset = u32(10);
  const int width = static_cast<int>(u32(18));
  const int height = static_cast<int>(u32(22));
  const int stride = ((width * 4 + 31) / 32) * 4;
  const std::uint8_t byte = b[offset + static_cast<std::size_t>((height - 1 - y) * stride + x / 2)];
  return x % 2 ? byte & 0x0f : byte >> 4;
}

class FaceControl : public SystemTest, public ::testing::WithParamInterface<FaceCase> {
 protected:
  // The creature's start directory, where it reads and keeps po.x.
  TempDir dir;
};

TEST_P(FaceControl, ShowsTheBitmapOfItsColour) {
  CCreatureDlg creature;
  ui.Then([&] {
    HWND control = creature.GetDlgItem(GetParam().control)->GetSafeHwnd();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->imageId, GetParam().bitmap);
    const pom::ImageResource* image = pom::FindBitmap(control->imageId);
    ASSERT_NE(image, nullptr);
    // Below the eyes, inside the rim: the body.
    EXPECT_EQ(PixelOf(*image, 28, 40), GetParam().body);
    creature.PostMessage(WM_COMMAND, IDM_EXIT, 0);
  });
  app.m_pMainWnd = &creature;
  creature.DoModal();
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceControl, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
