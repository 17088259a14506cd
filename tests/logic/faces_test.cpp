// Checks the committed face bitmaps and application icon: the file layout the
// resource loader expects, and that each picture is the round creature face
// with its colours. The checks read the pixels back instead of repeating the
// generator's shapes, so they hold for any drawing with these features.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <stdlib.h>  // mkdtemp

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path kRes = fs::path(POM_SOURCE_DIR) / "res";

// A missing or unreadable file yields an empty vector, not an error, so callers must check the
// size or emptiness themselves.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins two bytes with the low one first, so 0x76 0x00 reads as 118. The checked at() throws on a
// file that is too short, which fails the test instead of reading past the end.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
// Because u16 returns an unsigned 32-bit value, shifting the upper half by 16 cannot overflow a
// signed int.
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::int32_t s32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

// A row of 57 four-bit pixels needs 28.5 bytes, so 29, and BMP rows are padded to a multiple of
// four, which gives 32. Pixel data starts after the 14-byte file header, the 40-byte info header
// and 16 palette entries of 4 bytes, at offset 118.
constexpr int kSize = 57, kMid = 28, kStride = 32, kPixels = 14 + 40 + 64;
constexpr int kBlack = 0, kMaroon = 1, kGreen = 2, kOlive = 3, kNavy = 4, kPurple = 5, kTeal = 6, kSilver = 7,
              kGrey = 8, kRed = 9, kLime = 10, kYellow = 11, kBlue = 12, kFuchsia = 13, kAqua = 14, kWhite = 15;

// What sets one face apart from the others. The name forms both the file name and the test name.
// Colours are palette indices, and checkerboard means the outermost disc pixels alternate between
// the rim colour and white.
struct FaceCase {
  const char* name;
  int body;
  int rimInner;
  int rimOuter;
  bool checkerboard;
};

// GoogleTest prints a parameter through this operator in its messages; otherwise it would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FaceCase& f) { return os << "face_" << f.name; }

// Black has to stay first, because the ArcTest suite skips the first entry by position.
const FaceCase kFaces[] = {
    {"black", kBlack, kGrey, kSilver, false},      {"red", kMaroon, kRed, kRed, true},
    {"blue", kNavy, kBlue, kBlue, true},           {"green", kGreen, kLime, kLime, true},
    {"teal", kTeal, kAqua, kAqua, true},           {"olive", kOlive, kYellow, kYellow, true},
    {"purple", kPurple, kFuchsia, kFuchsia, true},
};

fs::path facePath(const char* name) { return kRes / "faces" / (std::string("face_") + name + ".bmp"); }

// A face as palette indices, addressed from the top-left pixel.
struct Face {
  Bytes file;
  // File rows run from bottom to top, so y is flipped, and the left pixel of each pair sits in the
  // high four bits. For (3, 0) the byte is 118 + 56 * 32 + 1 = 1911, low half. Coordinates must
  // lie in the image: an x just outside it lands in padding or a neighbouring pixel without
  // throwing.
  int at(int x, int y) const {
    const std::uint8_t b = file.at(kPixels + (kSize - 1 - y) * kStride + x / 2);
    return x % 2 == 0 ? b >> 4 : b & 0xF;
  }
};

Face loadFace(const char* name) { return Face{readFile(facePath(name))}; }

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

bool inImage(int x, int y) { return x >= 0 && y >= 0 && x < kSize && y < kSize; }

double distance(int x, int y) { return std::hypot(x - kMid, y - kMid); }

// 4-connected region of pixels that pass `keep`, grown from `seeds`.
template <class Keep>
PixelSet fill(std::vector<Pixel> seeds, Keep keep) {
  PixelSet seen;
  while (!seeds.empty()) {
    // The pair is copied, not bound by reference, since the next line removes the element.
    const auto [x, y] = seeds.back();
    seeds.pop_back();
    // The bounds test comes first so that `keep` may read the pixel without checking. A pixel can
    // be queued by several neighbours; the `seen` test drops the repeats and so ends the loop.
    if (!inImage(x, y) || seen.count({x, y}) || !keep(x, y)) continue;
    seen.insert({x, y});
    seeds.insert(seeds.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  return seen;
}

// Bounding box with inclusive edges on all four sides.
struct Box {
  // The reversed start values let the first add() set all four edges: adding (9, 12) gives columns
  // 9-9 and rows 12-12. The box of an empty set keeps these values and therefore equals no box in
  // the eye table.
  int left = kSize, top = kSize, right = -1, bottom = -1;
  void add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
  }
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "columns " << b.left << "-" << b.right << ", rows " << b.top << "-" << b.bottom;
}

Box boxOf(const PixelSet& s) {
  Box b;
  for (const auto& [x, y] : s) b.add(x, y);
  return b;
}

// The black face has no white on its rim, so its white corners are exactly
// the outside of the disc that all seven faces share.
const PixelSet& outside() {
  // Computed on the first call and then shared by all tests in the process. Four seeds are needed
  // because the disc reaches the middle of each image edge and so separates the corners from one
  // another.
  static const PixelSet set = [] {
    const Face black = loadFace("black");
    return fill({{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}},
                [&](int x, int y) { return black.at(x, y) == kWhite; });
  }();
  return set;
}

// Points off the image count as outside the disc, so outermost() can probe neighbours without a
// bounds check, and a disc pixel on the image edge, such as (0, 28), counts as outermost.
bool inDisc(int x, int y) { return inImage(x, y) && !outside().count({x, y}); }

// Disc pixels with a neighbour, also a diagonal one, outside the disc.
bool outermost(int x, int y) {
  if (!inDisc(x, y)) return false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (!inDisc(x + dx, y + dy)) return true;
  return false;
}

// Expected geometry of one eye. The eye box spans its grey outline, and the pupil box includes the
// pupil's own grey outline. The two sample pixels are the seeds from which EyeTest grows the pupil
// and the ring.
struct EyeCase {
  const char* side;
  Box eye;
  Box pupil;
  Box highlight;
  Pixel inPupil;  // a black pixel of the pupil
  Pixel inRing;   // a white pixel of the ring
  int outerSign;  // which way the eye's outer side lies, in x
};

std::ostream& operator<<(std::ostream& os, const EyeCase& e) { return os << e.side << " eye"; }

// The eye boxes mirror each other about column 28: columns 9-26 become 56 - 26 = 30 to 56 - 9 =
// 47. The highlights do not mirror; both sit right of the pupil's centre, the right one being the
// left one moved by 20 columns.
const EyeCase kEyes[] = {
    {"left", {9, 9, 26, 25}, {13, 13, 23, 22}, {19, 17, 22, 20}, {15, 17}, {10, 17}, -1},
    {"right", {30, 9, 47, 25}, {33, 13, 43, 22}, {39, 17, 42, 20}, {35, 17}, {46, 17}, +1},
};

class FaceTest : public testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    face = loadFace(GetParam().name);
    // 1928 is 40 bytes of header, 64 of palette and 57 * 32 = 1824 of pixels. A failed assertion
    // here keeps the test body from running, so the bodies can index the headers without checks.
    ASSERT_EQ(face.file.size(), 14u + 1928u) << facePath(GetParam().name);
  }
  Face face;
};

std::string faceName(const testing::TestParamInfo<FaceCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllFaces, FaceTest, testing::ValuesIn(kFaces), faceName);

TEST_P(FaceTest, FileAndInfoHeaders) {
  const Bytes& b = face.file;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(b, 2), 1942u) << "file size";
  EXPECT_EQ(u32(b, 6), 0u) << "reserved";
  EXPECT_EQ(u32(b, 10), 118u) << "pixel offset";
  EXPECT_EQ(u32(b, 14), 40u) << "header size";
  EXPECT_EQ(s32(b, 18), 57) << "width";
  // Face::at() relies on this sign, as a negative height would mean rows stored from the top.
  EXPECT_EQ(s32(b, 22), 57) << "height, positive for bottom-up rows";
  EXPECT_EQ(u16(b, 26), 1u) << "planes";
  EXPECT_EQ(u16(b, 28), 4u) << "bits per pixel";
  EXPECT_EQ(u32(b, 30), 0u) << "compression";
  EXPECT_EQ(u32(b, 34), 1824u) << "image size";
  // The field at 46 is the number of colours used; zero stands for the full 16 entries of a 4-bit
  // image, which is the palette size that kPixels assumes.
  for (int at : {38, 42, 46, 50}) EXPECT_EQ(u32(b, at), 0u) << "header byte " << at;
}

TEST_P(FaceTest, PaletteIsVgaInIndexOrder) {
  const std::uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                  0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    // Entries are stored as blue, green, red and a reserved byte. Index 1 starts at 58, so its red
    // comes from byte 60.
    const std::size_t at = 54 + 4 * i;
    const std::uint32_t rgb = face.file[at + 2] << 16 | face.file[at + 1] << 8 | face.file[at];
    EXPECT_EQ(rgb, kVga[i]) << "index " << i;
    EXPECT_EQ(face.file[at + 3], 0) << "index " << i;
  }
}

TEST_P(FaceTest, RowPaddingIsZero) {
  for (int y = 0; y < kSize; ++y) {
    const std::size_t row = kPixels + y * kStride;
    // The width is odd, so the last pixel of a row fills only the high half of byte 28. The low
    // half and bytes 29 to 31 are padding.
    EXPECT_EQ(face.file[row + 28] & 0xF, 0) << "file row " << y;
    for (int i = 29; i < kStride; ++i) EXPECT_EQ(face.file[row + i], 0) << "file row " << y;
  }
}

TEST(FaceDisc, IsRoundCentredOnPixel28AndTouchesEveryEdge) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Pixels between distance 28 and 29 may fall on either side, which leaves the rounding of
      // the edge open. For example (8, 8) is about 28.3 from the centre, and only the symmetry
      // checks below constrain it.
      if (distance(x, y) <= 28) {
        EXPECT_TRUE(inDisc(x, y)) << x << "," << y;
      }
      if (distance(x, y) >= 29) {
        EXPECT_FALSE(inDisc(x, y)) << x << "," << y;
      }
      EXPECT_EQ(inDisc(x, y), inDisc(kSize - 1 - x, y)) << x << "," << y;
      EXPECT_EQ(inDisc(x, y), inDisc(x, kSize - 1 - y)) << x << "," << y;
      // Swapping x and y, together with the two mirror checks above, demands that all eight
      // octants match.
      EXPECT_EQ(inDisc(x, y), inDisc(y, x)) << x << "," << y;
    }
  for (auto [x, y] : {Pixel{0, kMid}, Pixel{kSize - 1, kMid}, Pixel{kMid, 0}, Pixel{kMid, kSize - 1}}) {
    EXPECT_TRUE(inDisc(x, y)) << x << "," << y;
  }
}

TEST_P(FaceTest, WhiteOutsideTheDisc) {
  // The set comes from the black face, so for the other six this shows that their outline covers
  // no pixel outside the same disc.
  for (const auto& [x, y] : outside()) EXPECT_EQ(face.at(x, y), kWhite) << x << "," << y;
}

TEST_P(FaceTest, BodyFillsEverythingButTheEyesNoMouth) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // These are the two eye boxes grown by one pixel on each side, leaving room for the arcs
      // that lie just beyond the outline. Column 28 between the eyes is still checked.
      const bool nearEye = y >= 8 && y <= 26 && ((x >= 8 && x <= 27) || (x >= 29 && x <= 48));
      if (distance(x, y) <= 24 && !nearEye) {
        EXPECT_EQ(face.at(x, y), GetParam().body) << x << "," << y;
      }
    }
}

// Along each axis the rim is four pixels, outer colour first, then the body.
TEST_P(FaceTest, RimIsFourPixelsOnEveryAxis) {
  const FaceCase& f = GetParam();
  struct Ray {
    int x, y, dx, dy;
  };
  // Each ray starts on an image edge at distance 28 and steps inwards, so the rim covers distances
  // 28 to 25 and the fifth pixel, at 24, must be body.
  for (const Ray r :
       {Ray{0, kMid, 1, 0}, Ray{kSize - 1, kMid, -1, 0}, Ray{kMid, 0, 0, 1}, Ray{kMid, kSize - 1, 0, -1}}) {
    SCOPED_TRACE(testing::Message() << "ray from " << r.x << "," << r.y);
    std::vector<int> rim;
    for (int i = 0; i < 4; ++i) rim.push_back(face.at(r.x + i * r.dx, r.y + i * r.dy));
    if (f.checkerboard) {
      EXPECT_TRUE(rim[0] == f.rimOuter || rim[0] == kWhite) << rim[0];
    } else {
      EXPECT_EQ(rim[0], f.rimOuter);
    }
    EXPECT_EQ(rim[3], f.rimInner);
    for (int i = 1; i < 3; ++i) {
      EXPECT_TRUE(rim[i] == f.rimOuter || rim[i] == f.rimInner) << i << ": " << rim[i];
      // The outer colour may not return once the inner one has begun: silver, silver, grey, grey
      // passes, while silver, grey, silver, grey fails at i = 2. Where both colours are the same
      // there is no order to check.
      if (f.rimOuter != f.rimInner && rim[i] == f.rimOuter) {
        EXPECT_EQ(rim[i - 1], f.rimOuter) << "outer colour after inner at " << i;
      }
    }
    EXPECT_EQ(face.at(r.x + 4 * r.dx, r.y + 4 * r.dy), f.body);
  }
}

TEST_P(FaceTest, WholeRimBandHasRimColours) {
  const FaceCase& f = GetParam();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (inDisc(x, y) && !outermost(x, y) && distance(x, y) >= 25) {
        const int c = face.at(x, y);
        EXPECT_TRUE(c == f.rimInner || c == f.rimOuter) << x << "," << y << ": " << c;
      }
}

TEST_P(FaceTest, OutermostRimPixels) {
  const FaceCase& f = GetParam();
  // On a checkerboard all squares of one colour share the parity of x + y. Each set must therefore
  // end with exactly one value, and the two values must differ; a rim without any white fails too,
  // as its set stays empty.
  std::set<int> parityOfRim, parityOfWhite;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (!outermost(x, y)) continue;
      const int c = face.at(x, y);
      if (!f.checkerboard) {
        EXPECT_EQ(c, kSilver) << x << "," << y;
        continue;
      }
      ASSERT_TRUE(c == f.rimOuter || c == kWhite) << x << "," << y << ": " << c;
      (c == kWhite ? parityOfWhite : parityOfRim).insert((x + y) % 2);
    }
  if (f.checkerboard) {
    EXPECT_EQ(parityOfRim.size(), 1u) << "rim pixels on both squares of the checkerboard";
    EXPECT_EQ(parityOfWhite.size(), 1u) << "white pixels on both squares of the checkerboard";
    EXPECT_NE(parityOfRim, parityOfWhite);
  }
}

class EyeTest : public testing::TestWithParam<std::tuple<FaceCase, EyeCase>> {
 protected:
  void SetUp() override {
    face = loadFace(std::get<0>(GetParam()).name);
    ASSERT_EQ(face.file.size(), 14u + 1928u);
  }
  const EyeCase& eye() const { return std::get<1>(GetParam()); }
  // Takes everything that is not white, so the result holds the black area and its grey outline
  // but not the highlight. The white ring is what stops the fill; a gap in it would let the region
  // spread to the eye outline and the body, and the box check would fail.
  PixelSet pupil() const {
    return fill({eye().inPupil}, [&](int x, int y) { return face.at(x, y) != kWhite; });
  }
  // The highlight is white as well but enclosed by the pupil, so the fill from the ring does not
  // reach it.
  PixelSet ring() const {
    return fill({eye().inRing}, [&](int x, int y) { return face.at(x, y) == kWhite; });
  }
  Face face;
};

std::string eyeName(const testing::TestParamInfo<std::tuple<FaceCase, EyeCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).side;
}

INSTANTIATE_TEST_SUITE_P(AllFaces, EyeTest, testing::Combine(testing::ValuesIn(kFaces), testing::ValuesIn(kEyes)),
                         eyeName);

TEST_P(EyeTest, GreyOutlineSpansTheEye) {
  // The sign test picks the half of the face that holds this eye, and the distance limit leaves
  // out the grey rim of the black face. The pupil's outline is grey too, but it lies inside the
  // eye outline and does not change the box.
  PixelSet grey;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (distance(x, y) <= 24 && (x - kMid) * eye().outerSign > 0 && face.at(x, y) == kGrey) grey.insert({x, y});
  EXPECT_EQ(boxOf(grey), eye().eye);
}

TEST_P(EyeTest, PupilIsBlackInsideAGreyOutline) {
  const PixelSet p = pupil();
  const PixelSet r = ring();
  EXPECT_EQ(boxOf(p), eye().pupil);
  for (const auto& [x, y] : p) {
    // Only contact with the ring makes a pixel grey. One that borders just the highlight must be
    // black, because the highlight is not part of the ring set.
    const bool edge = r.count({x + 1, y}) || r.count({x - 1, y}) || r.count({x, y + 1}) || r.count({x, y - 1});
    EXPECT_EQ(face.at(x, y), edge ? kGrey : kBlack) << x << "," << y;
  }
}

TEST_P(EyeTest, HighlightIsFourByFourWithCutCorners) {
  const Box& b = eye().pupil;
  const PixelSet r = ring();
  PixelSet highlight;
  for (int y = b.top; y <= b.bottom; ++y)
    for (int x = b.left; x <= b.right; ++x)
      if (face.at(x, y) == kWhite && !r.count({x, y})) highlight.insert({x, y});
  const Box& h = eye().highlight;
  PixelSet expected;
  for (int y = h.top; y <= h.bottom; ++y)
    for (int x = h.left; x <= h.right; ++x)
      if ((x != h.left && x != h.right) || (y != h.top && y != h.bottom)) expected.insert({x, y});
  EXPECT_EQ(highlight, expected);
}

// The white ring is two to three pixels between the outline and the pupil.
TEST_P(EyeTest, WhiteRingIsTwoToThreePixels) {
  const Box& e = eye().eye;
  const Box& p = eye().pupil;
  const int midX = (p.left + p.right) / 2, midY = (p.top + p.bottom) / 2;
  struct Ray {
    int x, y, dx, dy, pupilEdge;
  };
  // Four rays run from the eye outline towards the pupil. For the left eye in row 17, the one from
  // column 9 crosses white at 10, 11 and 12 and must meet the pupil at 13; the one from column 26
  // crosses 25 and 24 and must meet it at 23.
  for (const Ray r : {Ray{e.left, midY, 1, 0, p.left}, Ray{e.right, midY, -1, 0, p.right},
                      Ray{midX, e.top, 0, 1, p.top}, Ray{midX, e.bottom, 0, -1, p.bottom}}) {
    SCOPED_TRACE(testing::Message() << "ray from " << r.x << "," << r.y);
    EXPECT_EQ(face.at(r.x, r.y), kGrey);
    int x = r.x + r.dx, y = r.y + r.dy, white = 0;
    for (; face.at(x, y) == kWhite; x += r.dx, y += r.dy) ++white;
    EXPECT_GE(white, 2);
    EXPECT_LE(white, 3);
    EXPECT_EQ(face.at(x, y), kGrey);
    // Compares the coordinate along which the ray moved.
    EXPECT_EQ(r.dx != 0 ? x : y, r.pupilEdge);
  }
}

// In the black face the arcs merge with the body, so only the coloured faces
// (all but the first in the table) show them.
class ArcTest : public EyeTest {};

// TEST_P registers a test with the suite it names, so the derived fixture gives the arc test its
// own six faces by two eyes without repeating the EyeTest tests.
INSTANTIATE_TEST_SUITE_P(ColouredFaces, ArcTest,
                         testing::Combine(testing::ValuesIn(std::begin(kFaces) + 1, std::end(kFaces)),
                                          testing::ValuesIn(kEyes)),
                         eyeName);

TEST_P(ArcTest, BlackArcOnTheUpperOuterEdge) {
  const Box& e = eye().eye;
  // The sums avoid half pixels. For the left eye they are 35 and 34, so the arc must stay in
  // columns up to 17 and rows up to 16.
  const int midX2 = e.left + e.right, midY2 = e.top + e.bottom;  // doubled centre
  const PixelSet p = pupil();
  PixelSet arc;
  for (int y = e.top - 1; y <= e.bottom + 1; ++y)
    for (int x = e.left - 1; x <= e.right + 1; ++x)
      if (face.at(x, y) == kBlack && !p.count({x, y})) arc.insert({x, y});
  EXPECT_GE(arc.size(), 4u);
  for (const auto& [x, y] : arc) {
    EXPECT_LT(2 * y, midY2) << x << "," << y << " is not on the upper side";
    EXPECT_GT((2 * x - midX2) * eye().outerSign, 0) << x << "," << y << " is not on the outer side";
    bool touchesOutline = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) touchesOutline |= face.at(x + dx, y + dy) == kGrey;
    EXPECT_TRUE(touchesOutline) << x << "," << y;
  }
  // One piece: 8-connected.
  PixelSet reached;
  std::vector<Pixel> todo{*arc.begin()};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    // Neighbours off the arc and pixels already reached end here, so the loop stops once a
    // connected piece is used up.
    if (!arc.count({x, y}) || !reached.insert({x, y}).second) continue;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) todo.push_back({x + dx, y + dy});
  }
  EXPECT_EQ(reached, arc);
}

// The icon: ICONDIR, one ICONDIRENTRY, then a 24-bit DIB with its AND mask.
class IconTest : public testing::Test {
 protected:
  // Offsets into the icon: the image header at 22, the colour rows at 62 and the mask at 3134. The
  // colour part is 32 * 32 * 3 = 3072 bytes; its 96-byte rows are already a multiple of four and
  // have no padding.
  static constexpr int kN = 32, kImage = 6 + 16, kColour = kImage + 40, kMask = kColour + 3072;
  Bytes ico = readFile(kRes / "pom.ico");
  std::uint32_t rgb(int x, int y) const {
    const std::size_t at = kColour + (kN - 1 - y) * 96 + x * 3;
    return ico.at(at + 2) << 16 | ico.at(at + 1) << 8 | ico.at(at);
  }
  // The mask has one bit per pixel, leftmost in the highest bit, and a set bit means transparent.
  // Column 10 is bit 5 of the row's second byte. Rows are 4 bytes and stored from the bottom up,
  // like the colours.
  bool transparent(int x, int y) const { return ico.at(kMask + (kN - 1 - y) * 4 + x / 8) >> (7 - x % 8) & 1; }
};

TEST_F(IconTest, DirectoryAndHeader) {
  // 3240 is 40 bytes of header, 3072 of colour and 32 * 4 = 128 of mask. The later checks index
  // the bytes directly and depend on this assertion.
  ASSERT_EQ(ico.size(), 6u + 16u + 3240u);
  EXPECT_EQ(u16(ico, 0), 0u);
  EXPECT_EQ(u16(ico, 2), 1u) << "type icon";
  EXPECT_EQ(u16(ico, 4), 1u) << "image count";
  EXPECT_EQ(ico[6], 32) << "width";
  EXPECT_EQ(ico[7], 32) << "height";
  EXPECT_EQ(ico[8], 0) << "colour count";
  EXPECT_EQ(ico[9], 0) << "reserved";
  EXPECT_EQ(u16(ico, 10), 1u) << "planes";
  EXPECT_EQ(u16(ico, 12), 24u) << "bits per pixel";
  EXPECT_EQ(u32(ico, 14), 3240u) << "image bytes";
  EXPECT_EQ(u32(ico, 18), 22u) << "image offset";
  EXPECT_EQ(u32(ico, kImage), 40u) << "header size";
  EXPECT_EQ(s32(ico, kImage + 4), 32) << "width";
  // An icon's header counts both the colour rows and the mask rows, so a 32-pixel image states 64.
  EXPECT_EQ(s32(ico, kImage + 8), 64) << "height of colour and mask";
  EXPECT_EQ(u16(ico, kImage + 12), 1u) << "planes";
  EXPECT_EQ(u16(ico, kImage + 14), 24u) << "bits per pixel";
  EXPECT_EQ(u32(ico, kImage + 16), 0u) << "compression";
}

TEST_F(IconTest, TransparentOutsideARoundFace) {
  int clear = 0, opaque = 0;
  for (int y = 0; y < kN; ++y) {
    int runs = 0;
    for (int x = 0; x < kN; ++x) {
      if (transparent(x, y)) {
        ++clear;
        // Classic icon drawing combines the colour with the background by XOR after applying the
        // mask, so anything but black would tint the transparent area.
        EXPECT_EQ(rgb(x, y), 0u) << x << "," << y;
      } else {
        ++opaque;
        // Counts the starts of opaque runs. Testing x == 0 first keeps transparent() from being
        // asked for column -1. A gap inside the face would give a second run in that row.
        runs += x == 0 || transparent(x - 1, y);
      }
    }
    EXPECT_LE(runs, 1) << "row " << y << " is not one piece";
  }
  EXPECT_EQ(clear, 278);
  EXPECT_EQ(opaque, 746);
}

TEST_F(IconTest, GreenFaceWithEyesInTheUpperHalf) {
  const std::uint32_t kBody = 0x007F00, kRim = 0x00FF00, kEyeWhite = 0xFFFFFF, kEyeGrey = 0x7F7F7F,
                      kEyeBlack = 0x000000;
  std::array<std::set<std::uint32_t>, 2> eyeColours;  // left, right half
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) {
      if (transparent(x, y)) continue;
      const std::uint32_t c = rgb(x, y);
      // Looks only at the left and right neighbours, with the image borders tested first so that
      // neither lookup leaves the row.
      const bool edge = x == 0 || x == kN - 1 || transparent(x - 1, y) || transparent(x + 1, y);
      if (edge) {
        EXPECT_EQ(c, kRim) << x << "," << y;
      }
      // Rows 18 and below may hold only body and rim colours, so eye pixels are accepted up to two
      // rows past the middle.
      if (y >= kN / 2 + 2) {
        EXPECT_TRUE(c == kBody || c == kRim) << x << "," << y << std::hex << ": " << c;
      } else if (c != kBody && c != kRim) {
        EXPECT_TRUE(c == kEyeWhite || c == kEyeGrey || c == kEyeBlack) << x << "," << y;
        eyeColours[x < kN / 2 ? 0 : 1].insert(c);
      }
    }
  // Each half must show all three eye colours, so a missing eye or one without a pupil fails even
  // though every single pixel was acceptable.
  const std::set<std::uint32_t> all{kEyeWhite, kEyeGrey, kEyeBlack};
  EXPECT_EQ(eyeColours[0], all) << "left eye";
  EXPECT_EQ(eyeColours[1], all) << "right eye";
  // The loop accepts rim colour anywhere in the face, so this pixel makes sure that the body
  // colour is really there.
  EXPECT_EQ(rgb(15, 24), kBody);
}

// The committed files are what the generator writes, byte for byte.
TEST(Generator, CommittedFilesMatchItsOutput) {
  std::string dir = (fs::temp_directory_path() / "faces_test_XXXXXX").string();
  // mkdtemp replaces the trailing X characters in the string itself, so the buffer must be
  // writable and the path may be taken from it only afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const fs::path out = dir;
  // The generator gets the output folder as its only argument and has to create the faces folder
  // in it, as the test makes only the outer one. The quotes keep paths with spaces in one piece.
  const std::string command = std::string("\"") + MAKE_FACES + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<fs::path> files{"pom.ico"};
  // Paths are kept relative so that the same entry finds both the fresh file under `out` and the
  // committed one under kRes.
  for (const FaceCase& f : kFaces) files.push_back(fs::path("faces") / facePath(f.name).filename());
  for (const fs::path& f : files) {
    const Bytes written = readFile(out / f);
    // readFile() returns nothing for a missing file, so without this check two missing files would
    // compare as equal.
    EXPECT_FALSE(written.empty()) << f;
    EXPECT_TRUE(written == readFile(kRes / f)) << f << " differs from the generator's output";
  }
  fs::remove_all(out);
}

}  // namespace
