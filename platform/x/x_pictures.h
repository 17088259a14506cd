// What the creature's X window shows, drawn on the toolkit's side, which reads the program's
// images: the window's canvas and the program's icon as plain pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace pom::x {

// 32-bit pixels, rows top first, alpha in the top byte and blue in the lowest.
struct XPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

class XPictures {
 public:
  // The window's images over white as the screen shows them, each of the window's pixels a square
  // of `scale` screen pixels, alpha premultiplied when `alpha`; empty for a window of no size.
  virtual XPixels Canvas(int scale, bool alpha) = 0;
  // The program's icon, alpha not premultiplied; empty when it has none.
  virtual XPixels Icon() = 0;

 protected:
  ~XPictures() = default;
};

}  // namespace pom::x
