// The dialog font on a desktop whose fontconfig knows a Latin face and one Japanese face: the
// dialogs are laid out from the Japanese face whether its family is one the program names or
// one it has never heard of, not from the Latin default.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// The file fontconfig finds for a family on this machine.
std::string FontFile(const std::string& family) {
  const std::string command = "fc-match -f '%{file}' '" + family + "'";
  // A lambda rather than pclose itself, whose attributes a template argument would drop.
  const auto close = [](FILE* f) { pclose(f); };
  std::unique_ptr<FILE, decltype(close)> pipe(popen(command.c_str(), "r"), close);
  std::string path;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) path += buffer;
  return path;
}

struct FontSetup {
  const char* name;
  // The family the Japanese face is known by, or empty for its own.
  std::string japaneseFamily;
};

void PrintTo(const FontSetup& row, std::ostream* os) { *os << row.name; }

class DialogFont : public ::testing::TestWithParam<FontSetup> {};

TEST_P(DialogFont, TheSettingsDialogIsLaidOutFromTheJapaneseFace) {
  const std::string gothic = FontFile("IPAPGothic");
  const std::string latin = FontFile("DejaVu Sans");
  ASSERT_NE(gothic.find("ipagp"), std::string::npos) << "IPAPGothic is not installed: " << gothic;
  ASSERT_NE(latin.find("DejaVuSans"), std::string::npos) << "DejaVu Sans is not installed: " << latin;

  XSession session(XSession::Options{});
  const std::string fonts = session.Dir().File("fonts");
  std::filesystem::create_directories(fonts);
  std::filesystem::create_symlink(gothic, fonts + "/gothic.ttf");
  std::filesystem::create_symlink(latin, fonts + "/latin.ttf");
  std::string config =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n<dir>" +
      fonts + "</dir>\n<cachedir>" + session.Dir().File("fc-cache") +
      "</cachedir>\n"
      // Any family fontconfig does not know ends on the Latin face, as on most desktops.
      "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">"
      "<string>DejaVu Sans</string></edit></match>\n";
  if (!GetParam().japaneseFamily.empty()) {
    config +=
        "<match target=\"scan\"><test name=\"family\"><string>IPAPGothic</string></test>"
        "<edit name=\"family\" mode=\"assign_replace\"><string>" +
        GetParam().japaneseFamily + "</string></edit></match>\n";
  }
  config += "</fontconfig>\n";
  session.Dir().Write("fonts.conf", config);

  session.XDoTool("mousemove 5 5");
  session.StartProgram({"FONTCONFIG_FILE=" + session.Dir().File("fonts.conf")});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindRole(kCreature)->rect.left != 0; }, 5s));
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  const auto dialog = session.FindRole(kSettings);
  ASSERT_TRUE(dialog);
  // 177 x 107 dialog units on IPAPGothic's base units, 7 x 13 pixels; DejaVu Sans gives 7 x 14.
  EXPECT_EQ(dialog->rect.right - dialog->rect.left, (177 * 7 + 2) / 4);
  EXPECT_EQ(dialog->rect.bottom - dialog->rect.top, (107 * 13 + 4) / 8);
  session.Screenshot(std::string("settings-font-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Fonts, DialogFont,
                         ::testing::Values(FontSetup{"namedGothic", ""},
                                           FontSetup{"unknownJapaneseFamily", "Pom Test Gothic"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
