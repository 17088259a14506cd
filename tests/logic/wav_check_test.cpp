// The WAV check: a usable path is split into directory, name and extension, and its name is cut
// for the browse button without splitting a character, in code page 932 and in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/mbcs.h"
#include "settings/settings_dlg.h"
#include "tests/support/temp_dir.h"

namespace {

struct Row {
  const char* label;
  std::string path;  // made as a file below the test's directory, unless empty
  std::string dir, name, ext, display;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.label; }

class WavCheck : public ::testing::Test {
 protected:
  void Check(const Row& row) {
    SCOPED_TRACE(::testing::PrintToString(row));
    const auto file = std::filesystem::path(dir.Path()) / row.path;
    std::filesystem::create_directories(file.parent_path());
    dir.Write(row.path, "RIFF");
    EXPECT_EQ(dialog.CheckWavFile(row.path.c_str()), 0);
    EXPECT_EQ(dialog.m_wavDir.Bytes(), row.dir);
    EXPECT_EQ(dialog.m_wavName.Bytes(), row.name);
    EXPECT_EQ(dialog.m_wavExt.Bytes(), row.ext);
    EXPECT_EQ(dialog.m_wavDisplayName.Bytes(), row.display);
  }
  TempDir dir;
  CSettingsDlg dialog;
};

class WavCheckShiftJis : public WavCheck {
 protected:
  void SetUp() override { _setmbcp(CP_SHIFT_JIS); }
  void TearDown() override { _setmbcp(CP_UTF8); }
};

// Code page 932 bytes: あ 82 A0, い 82 A2, う 82 A4, え 82 A6, お 82 A8, か 82 A9, き 82 AB,
// 亜 88 9F (its second byte is also a lead byte), ソ 83 5C (its second byte is a backslash).
const std::string kA = "\x82\xa0";
const std::string kAkiSeven = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab";
const std::string kAsia = "\x88\x9f";
const std::string kSo = "\x83\x5c";

TEST_F(WavCheckShiftJis, SplitsAndCutsByTheLeadBytesOfCodePage932) {
  const Row rows[] = {
      {"drive and directory", "C:\\snd\\bell.wav", "C:\\snd\\", "bell", ".wav", "bell.wav"},
      {"nine bytes", "abcde.wav", "", "abcde", ".wav", "abcde.wa.."},
      {"double-byte character at index 7", "abcdefg" + kA + ".wav", "", "abcdefg" + kA, ".wav", "abcdefg.."},
      {"double-byte character at index 6, trail byte like a lead byte", "abcdef" + kAsia + ".wav", "", "abcdef" + kAsia,
       ".wav", "abcdef" + kAsia + ".."},
      {"seven double-byte characters", kAkiSeven + ".wav", "", kAkiSeven, ".wav", kAkiSeven.substr(0, 8) + ".."},
      {"trail byte that is a backslash", "snd/" + kSo + kSo + ".wav", "snd/", kSo + kSo, ".wav", kSo + kSo + ".wav"},
      {"no extension", "bell", "", "bell", "", "bell"},
      {"no extension, long", "abcdefghij", "", "abcdefghij", "", "abcdefgh.."},
      {"dot only in the directory", "C:\\my.dir\\bell", "C:\\my.dir\\", "bell", "", "bell"},
      {"dot only in a real directory", "my.dir/bell", "my.dir/", "bell", "", "bell"},
      {"last dot wins", "a.b.wav", "", "a.b", ".wav", "a.b.wav"},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(WavCheck, CutsUtf8NamesAtCharacterBoundaries) {
  const Row rows[] = {
      {"bell", "bell.wav", "", "bell", ".wav", "bell.wav"},
      {"kanji of three bytes, 7 bytes in all", "鐘.wav", "", "鐘", ".wav", "鐘.wav"},
      {"character at index 7", "abcdefgあ.wav", "", "abcdefgあ", ".wav", "abcdefg.."},
      {"character across the cut", "abcdefあ.wav", "", "abcdefあ", ".wav", "abcdef.."},
      {"character ending at the cut", "abcdeあ.wav", "", "abcdeあ", ".wav", "abcdeあ.."},
      {"seven characters", "あいうえおかき.wav", "", "あいうえおかき", ".wav", "あい.."},
      {"four-byte character", "abcde😀.wav", "", "abcde😀", ".wav", "abcde.."},
      {"Japanese directory", "音/ベル.wav", "音/", "ベル", ".wav", "ベル.w.."},
      {"dot only in a Japanese directory", "音.d/ベル", "音.d/", "ベル", "", "ベル"},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(WavCheck, PartsAreCutToTheirBuffers) {
  // A directory of 301 bytes keeps 255, the size of its buffer less its terminator.
  const std::string longDir = std::string(200, 'd') + "/" + std::string(99, 'e') + "/";
  Check({"long directory", longDir + "bell.wav", longDir.substr(0, 255), "bell", ".wav", "bell.wav"});
}

TEST_F(WavCheck, EmptyPathKeepsTheFieldsAndMissingFileEmptiesThem) {
  Check({"first a usable file", "snd/bell.wav", "snd/", "bell", ".wav", "bell.wav"});
  EXPECT_EQ(dialog.CheckWavFile(""), 1);
  EXPECT_EQ(dialog.m_wavDir, "snd/");
  EXPECT_EQ(dialog.m_wavName, "bell");
  EXPECT_EQ(dialog.m_wavExt, ".wav");
  EXPECT_EQ(dialog.m_wavDisplayName, "bell.wav");

  std::filesystem::remove(dir.File("snd/bell.wav"));
  EXPECT_EQ(dialog.CheckWavFile("snd/bell.wav"), 1);
  EXPECT_EQ(dialog.m_wavDir, "");
  EXPECT_EQ(dialog.m_wavName, "");
  EXPECT_EQ(dialog.m_wavExt, "");
  EXPECT_EQ(dialog.m_wavDisplayName, "");
}

TEST_F(WavCheck, CallersStringIsNotChanged) {
  dir.Write("bell.wav", "RIFF");
  const CString path = "bell.wav";
  dialog.CheckWavFile(path);
  EXPECT_EQ(path, "bell.wav");
}

}  // namespace
