// make_faces <output-dir>
//
// Writes the creature's seven 57x57 face bitmaps (<output-dir>/faces/face_*.bmp,
// 4-bit DIBs on the 16-colour VGA palette) and the 32x32 application icon
// (<output-dir>/pom.ico). The pictures are drawn from a few shapes and a colour
// table instead of being kept as hand-edited binaries, so they can be rebuilt
// and the tests can check the committed files against this program.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every coordinate and semi-axis is a multiple of 1/4, so the products below
// are exact in double and no pixel flips with the compiler or optimisation.
struct Ellipse {
  double cx, cy, rx, ry;
  bool contains(int x, int y) const {
    const double dx = x - cx, dy = y - cy;
    return dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
  }
};

struct Rect {
  int left, top, right, bottom;  // inclusive
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Pixels of a shape that touch its outside: with 4-neighbours for thin
// outlines, with 8-neighbours for a layer that stays connected side to side,
// which the rim's checkerboard needs to alternate along the edge.
template <class Shape>
bool onEdge(const Shape& s, int x, int y, bool eightWay) {
  if (!s.contains(x, y)) return false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx == 0 && dy == 0) || (!eightWay && dx != 0 && dy != 0)) continue;
      if (!s.contains(x + dx, y + dy)) return true;
    }
  return false;
}

struct Eye {
  Ellipse outline;  // grey edge, white ring inside
  Ellipse pupil;    // grey edge, black inside: the edge is part of the pupil
  Rect highlight;
  bool cutCorners;         // a 2x2 highlight would vanish with its corners cut
  int arcSide;             // -1: arc on the upper left, +1: upper right
  int arcMinDx, arcMinDy;  // keeps the arc off the eye's top and side
};

struct Geometry {
  int size;
  Ellipse disc;
  Ellipse rimInner;  // the rim lies between this and the disc's edge
  Ellipse rimSplit;  // outer side of the rim lies outside this
  std::array<Eye, 2> eyes;
};

// The face disc reaches every edge of the bitmap. The eyes mirror about
// column 28 except their highlights, which both sit right of the pupil's
// centre as if the light came from one side.
const Geometry kFace{57,
                     {28, 28, 28.5, 28.5},
                     {28, 28, 24.5, 24.5},
                     {28, 28, 26.5, 26.5},
                     {{{{17.5, 17, 9, 8.5}, {18, 17.5, 5.5, 5}, {19, 17, 22, 20}, true, -1, 3, 3},
                       {{38.5, 17, 9, 8.5}, {38, 17.5, 5.5, 5}, {39, 17, 42, 20}, true, +1, 3, 3}}}};

// Icon: no circle in a 32x32 square covers 746 pixel centres (a figure
// symmetric about both middle lines covers a multiple of four), so the disc is
// an ellipse centred on (15.5, 16) with semi-axes 15.25 across and 15.5 down:
// columns 1-30, rows 1-31, 746 pixels; row 0 and the outer columns stay clear.
const Geometry kIcon{32,
                     {15.5, 16, 15.25, 15.5},
                     {15.5, 16, 13.25, 13.5},
                     {15.5, 16, 14.25, 14.5},
                     {{{{9, 11, 5.5, 5.25}, {9.5, 11.5, 3, 3}, {10, 11, 11, 12}, false, -1, 2, 2},
                       {{22, 11, 5.5, 5.25}, {21.5, 11.5, 3, 3}, {22, 11, 23, 12}, false, +1, 2, 2}}}};

// Parts rather than colours, so the black face and the icon can colour the
// same drawing differently. RimGap: the white squares of the rim's checkerboard.
enum class Part { Outside, Body, RimInner, RimOuter, RimGap, White, Grey, Black };

std::optional<Part> eyePart(const Eye& e, int x, int y) {
  if (e.pupil.contains(x, y)) {
    const Rect& h = e.highlight;
    const bool corner = (x == h.left || x == h.right) && (y == h.top || y == h.bottom);
    if (h.contains(x, y) && !(e.cutCorners && corner)) return Part::White;
    return onEdge(e.pupil, x, y, false) ? Part::Grey : Part::Black;
  }
  if (e.outline.contains(x, y)) return onEdge(e.outline, x, y, false) ? Part::Grey : Part::White;
  const double dx = (x - e.outline.cx) * e.arcSide, dy = y - e.outline.cy;
  const bool touches = e.outline.contains(x - 1, y) || e.outline.contains(x + 1, y) || e.outline.contains(x, y - 1) ||
                       e.outline.contains(x, y + 1);
  if (touches && dx >= e.arcMinDx && -dy >= e.arcMinDy) return Part::Black;
  return std::nullopt;
}

Part partAt(const Geometry& g, int x, int y) {
  if (!g.disc.contains(x, y)) return Part::Outside;
  for (const Eye& e : g.eyes)
    if (const auto part = eyePart(e, x, y)) return *part;
  if (g.rimInner.contains(x, y)) return Part::Body;
  if (onEdge(g.disc, x, y, true) && (x + y) % 2 != 0) return Part::RimGap;
  return g.rimSplit.contains(x, y) ? Part::RimInner : Part::RimOuter;
}

// Colour of each part, indexed by Part.
template <class Colour>
using Colours = std::array<Colour, 8>;

struct Face {
  const char* name;
  Colours<int> index;
};

constexpr int kBlack = 0, kMaroon = 1, kGreen = 2, kOlive = 3, kNavy = 4, kPurple = 5, kTeal = 6, kSilver = 7,
              kGrey = 8, kRed = 9, kLime = 10, kYellow = 11, kBlue = 12, kFuchsia = 13, kAqua = 14, kWhite = 15;

constexpr Colours<int> coloured(int body, int rim) { return {kWhite, body, rim, rim, kWhite, kWhite, kGrey, kBlack}; }

// Bitmap order 130-136. The black face has a two-tone rim and no checkerboard.
const std::array<Face, 7> kFaces{{
    {"black", {kWhite, kBlack, kGrey, kSilver, kSilver, kWhite, kGrey, kBlack}},
    {"red", coloured(kMaroon, kRed)},
    {"blue", coloured(kNavy, kBlue)},
    {"green", coloured(kGreen, kLime)},
    {"teal", coloured(kTeal, kAqua)},
    {"olive", coloured(kOlive, kYellow)},
    {"purple", coloured(kPurple, kFuchsia)},
}};

struct Rgb {
  std::uint8_t r, g, b;
};

const std::array<Rgb, 16> kVgaPalette{{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80},
    {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

// The icon is the green face. Its rim is two pixels, too thin for the
// checkerboard, so the gaps stay lime; outside is black under the mask.
const Colours<Rgb> kIconColours{
    {{0, 0, 0}, {0, 127, 0}, {0, 255, 0}, {0, 255, 0}, {0, 255, 0}, {255, 255, 255}, {127, 127, 127}, {0, 0, 0}}};

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}

void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

void putInfoHeader(Bytes& b, int width, int height, int bits, std::uint32_t imageSize) {
  put32(b, 40);
  put32(b, width);
  put32(b, height);
  put16(b, 1);
  put16(b, bits);
  put32(b, 0);  // BI_RGB
  put32(b, imageSize);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
}

Bytes faceBitmap(const Face& face) {
  const int n = kFace.size;
  const int stride = ((n * 4 + 31) / 32) * 4;
  const std::uint32_t imageSize = stride * n;
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  Bytes b{'B', 'M'};
  put32(b, offset + imageSize);
  put32(b, 0);
  put32(b, offset);
  putInfoHeader(b, n, n, 4, imageSize);
  for (const Rgb& c : kVgaPalette) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = n - 1; y >= 0; --y) {  // bottom-up
    Bytes row(stride, 0);
    for (int x = 0; x < n; ++x) {
      const int i = face.index[static_cast<int>(partAt(kFace, x, y))];
      row[x / 2] |= x % 2 == 0 ? i << 4 : i;
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes icon() {
  const int n = kIcon.size;
  const int colourStride = n * 3;  // 96: already a multiple of 4
  const int maskStride = ((n + 31) / 32) * 4;
  const std::uint32_t imageSize = 40 + colourStride * n + maskStride * n;
  Bytes b;
  put16(b, 0);
  put16(b, 1);  // icon, not cursor
  put16(b, 1);
  b.push_back(n);
  b.push_back(n);
  b.push_back(0);  // no palette
  b.push_back(0);
  put16(b, 1);
  put16(b, 24);
  put32(b, imageSize);
  put32(b, 6 + 16);
  // The header's height counts the colour image and the mask.
  putInfoHeader(b, n, 2 * n, 24, imageSize - 40);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) {
      const Rgb c = kIconColours[static_cast<int>(partAt(kIcon, x, y))];
      b.push_back(c.b);
      b.push_back(c.g);
      b.push_back(c.r);
    }
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < n; ++x)
      if (partAt(kIcon, x, y) == Part::Outside) row[x / 8] |= 0x80 >> (x % 8);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  out.close();
  if (!out) std::fprintf(stderr, "make_faces: cannot write %s\n", path.string().c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_faces <output-dir>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir / "faces", ec);
  if (ec) {
    std::fprintf(stderr, "make_faces: cannot create %s: %s\n", (dir / "faces").string().c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const Face& face : kFaces)
    ok &= write(dir / "faces" / ("face_" + std::string(face.name) + ".bmp"), faceBitmap(face));
  ok &= write(dir / "pom.ico", icon());
  return ok ? 0 : 1;
}
