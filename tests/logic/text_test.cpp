// CString's byte semantics, decimal reading and writing, and the multibyte walk in code pages
// 932 and UTF-8.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/cstring.h"
#include "platform/mbcs.h"

namespace {

// Left and Mid bring the count into 0 to the length: -3 acts as 0 and 100 as 6. For each count the
// two results joined give the whole string again.
TEST(CString, CutsCountBytesWithinBounds) {
  const CString s("ab\r\ncd");
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s.Find("\r\n"), 2);
  EXPECT_EQ(s.Find("xy"), -1);
  struct Cut {
    int n;
    const char* left;
    const char* mid;
  };
  const Cut cuts[] = {{-3, "", "ab\r\ncd"}, {0, "", "ab\r\ncd"}, {2, "ab", "\r\ncd"},
                      {6, "ab\r\ncd", ""},  {7, "ab\r\ncd", ""}, {100, "ab\r\ncd", ""}};
  for (const Cut& c : cuts) {
    EXPECT_EQ(s.Left(c.n).Bytes(), c.left) << "n = " << c.n;
    EXPECT_EQ(s.Mid(c.n).Bytes(), c.mid) << "n = " << c.n;
  }
  // Japanese text is bytes: three per character in UTF-8.
  const CString j("設定");
  EXPECT_EQ(j.GetLength(), 6);
  // The count is in bytes, so 3 happens to end on a character here; a caller that must not split
  // one needs MbPrefixLength.
  EXPECT_EQ(j.Left(3).Bytes(), "設");
}

TEST(CString, ConcatenationAndEmptiness) {
  CString s;
  EXPECT_TRUE(s.IsEmpty());
  s += "po";
  s = s + ".x";
  EXPECT_EQ(s, "po.x");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  const char bytes[] = {'a', '\0', 'b'};
  // With a length given, a zero byte is content like the others and does not end the string.
  EXPECT_EQ(CString(bytes, 3).GetLength(), 3);
}

// Leading white space and one sign are skipped, then digits are read up to the first other
// character; without digits the result is 0, as for "- 1". Values out of range stop at INT_MAX or
// INT_MIN, even one too long for 64 bits.
TEST(Decimal, AtoiReadsLikeTheRunTimeLibrary) {
  const std::pair<const char*, int> cases[] = {
      {"0", 0},
      {"86399", 86399},
      {"  12abc", 12},
      {"\t-7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {" ", 0},
      {"-", 0},
      {"15abc", 15},
      {"- 1", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"0007", 7},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(atoi(CString(text)), value) << '"' << text << '"';
}

// INT_MIN is the case to watch: its negative does not fit in an int, so the digits cannot come
// from simply negating the value.
TEST(Decimal, ItoaWritesDigitsWithASignAndNoPadding) {
  const std::pair<int, const char*> cases[] = {
      {0, "0"}, {5, "5"}, {-7, "-7"}, {86399, "86399"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    char buffer[16];
    EXPECT_STREQ(_itoa(value, buffer, 10), text) << value;
  }
}

class CodePage : public ::testing::Test {
 protected:
  // The code page is shared by the whole process. Resetting it in the destructor also covers a
  // test that an ASSERT ends early.
  ~CodePage() override { _setmbcp(CP_UTF8); }
};

TEST_F(CodePage, ShiftJisLeadBytesAreExactly81To9FAndE0ToFC) {
  // Zero means success. The loop would say nothing about Shift-JIS if the switch had failed, so
  // the test stops here in that case.
  ASSERT_EQ(_setmbcp(CP_SHIFT_JIS), 0);
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(_ismbblead(static_cast<unsigned>(b)) != 0, lead) << std::hex << b;
  }
}

// A broken or cut sequence counts as one byte, never as zero, so a walk over the text keeps
// advancing and stays within its end. The code page is an argument here, so the current one plays
// no part.
TEST_F(CodePage, CharacterLengthsInEachCodePage) {
  struct Case {
    int codepage;
    std::string bytes;
    int length;
  };
  const Case cases[] = {
      {CP_SHIFT_JIS, "\x82\xa0", 2},  // hiragana a
      {CP_SHIFT_JIS, "\x95\x5c", 2},  // a trail byte that is also a backslash
      {CP_SHIFT_JIS, "\x81", 1},      // a lead byte at the very end
      {CP_SHIFT_JIS, "\xb1", 1},      // half-width katakana: one byte
      {CP_SHIFT_JIS, "a", 1},
      {CP_UTF8, "\xc3\xa9", 2},
      {CP_UTF8, "\xe8\xa8\xad", 3},
      {CP_UTF8, "\xf0\x9f\x98\x80", 4},
      {CP_UTF8, "\xe8\xa8", 1},  // cut short
      {CP_UTF8,
       "\xe8"
       "a",
       1},                   // not followed by continuation bytes
      {CP_UTF8, "\x80", 1},  // a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbCharLength(c.bytes, c.codepage), c.length) << c.codepage << " " << c.bytes.size() << " bytes";
  }
}

TEST_F(CodePage, PrefixEndsOnACharacterBoundary) {
  _setmbcp(CP_UTF8);
  // The result is the longest run of whole characters within 8 bytes, in the current code page.
  // Two characters of three bytes make 6, and a third would reach 9, so the last UTF-8 example
  // gives 6.
  EXPECT_EQ(MbPrefixLength("abcdefgh.wav", 8), 8);
  EXPECT_EQ(MbPrefixLength("abcdefg設", 8), 7);
  EXPECT_EQ(MbPrefixLength("ab設定", 8), 8);
  EXPECT_EQ(MbPrefixLength("設定音", 8), 6);
  _setmbcp(CP_SHIFT_JIS);
  EXPECT_EQ(MbPrefixLength("abcdefg\x82\xa0", 8), 7);
  // The eighth byte, 0x81, is a trail byte that could also be a lead byte. Looking at it alone
  // would cut at 7; walking from the start shows that the character ends at 8.
  EXPECT_EQ(MbPrefixLength("abcdef\x82\x81"
                           "x",
                           8),
            8);
}

// In each case the four parts joined give the path again: the drive keeps its colon, the directory
// its last separator and the extension its dot.
struct SplitCase {
  int codepage;
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
};

// Both kinds of slash separate, and the extension starts at the last dot after the last separator,
// so the dot in "my.dir" starts none.
TEST_F(CodePage, SplitPathFindsDriveDirectoryNameAndExtension) {
  const SplitCase cases[] = {
      {CP_UTF8, "C:\\snd\\bell.wav", "C:", "\\snd\\", "bell", ".wav"},
      {CP_UTF8, "/home/u/sounds/bell.WAV", "", "/home/u/sounds/", "bell", ".WAV"},
      {CP_UTF8, "C:\\my.dir\\bell", "C:", "\\my.dir\\", "bell", ""},
      {CP_UTF8, "bell", "", "", "bell", ""},
      {CP_UTF8, "a.b.c", "", "", "a.b", ".c"},
      {CP_UTF8, "/音/ベル.wav", "", "/音/", "ベル", ".wav"},
      // In code page 932 a trail byte 0x5C is part of its character, not a separator.
      {CP_SHIFT_JIS, "C:\\\x95\x5c\\a.wav", "C:", "\\\x95\x5c\\", "a", ".wav"},
      {CP_SHIFT_JIS, "\x95\x5c.wav", "", "", "\x95\x5c", ".wav"},
  };
  for (const SplitCase& c : cases) {
    // _splitpath goes by the current code page, so it is set anew for each case.
    _setmbcp(c.codepage);
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

// A part too long for its buffer is cut to leave room for the terminator. The extension is still
// found behind all 300 bytes of the name, and null is passed for the parts not wanted.
TEST_F(CodePage, SplitPathCutsPartsToTheirBuffers) {
  const std::string longName(300, 'n');
  char name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath((longName + ".wav").c_str(), nullptr, nullptr, name, ext);
  EXPECT_EQ(std::string(name).size(), static_cast<std::size_t>(_MAX_FNAME - 1));
  EXPECT_STREQ(ext, ".wav");
}

// Each of the two characters takes two bytes in code page 932 and three in UTF-8. With UTF-8 as
// the source page the text comes back unchanged.
TEST_F(CodePage, ShiftJisConvertsToUtf8AndBack) {
  const std::string sjis = "\x90\xdd\x92\xe8";  // 設定
  EXPECT_EQ(MultiByteToUtf8(sjis, CP_SHIFT_JIS), "設定");
  EXPECT_EQ(Utf8ToMultiByte("設定", CP_SHIFT_JIS), sjis);
  EXPECT_EQ(MultiByteToUtf8("設定", CP_UTF8), "設定");
}

}  // namespace
