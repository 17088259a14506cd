/*
 * Picks the whole-number display factor by trying three sources in order; one that is absent or
 * unusable hands over to the next, and 1 is the last resort.
 */
#include "platform/qt/qt_scale.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pom::qt {

namespace {

constexpr int kMaxScale = 8;

// A half rounds down: a factor of 1.5 still draws at 1.
int RoundHalfDown(double v) { return static_cast<int>(std::ceil(v - 0.5)); }

}  // namespace

int ChooseDisplayScale(const char* pomScale, const char* qtScaleFactor, int xftDpi) {
  if (pomScale && *pomScale) {
    char* end = nullptr;
    const long v = std::strtol(pomScale, &end, 10);
    // Trailing text rules a value out, and so does a number out of range: 9 is passed over here,
    // while the later sources are clamped to 8.
    if (*end == '\0' && v >= 1 && v <= kMaxScale) return static_cast<int>(v);
  }
  if (qtScaleFactor && *qtScaleFactor) {
    char* end = nullptr;
    const double v = std::strtod(qtScaleFactor, &end);
    if (*end == '\0' && v > 0) {
      const int k = RoundHalfDown(v);
      // A factor of 0.4 rounds to 0 and is lifted to 1; 20 is cut to 8.
      return k < 1 ? 1 : (k > kMaxScale ? kMaxScale : k);
    }
  }
  if (xftDpi > 0) {
    const int k = RoundHalfDown(xftDpi / 96.0);
    return k < 1 ? 1 : (k > kMaxScale ? kMaxScale : k);
  }
  return 1;
}

int XftDpiFromResources(const char* resources) {
  if (!resources) return 0;
  std::string_view text(resources);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.rfind("Xft.dpi:", 0) == 0) {
      // The copy ends at this line, giving strtod the terminated string it needs.
      const std::string value(line.substr(8));
      return static_cast<int>(std::lround(std::strtod(value.c_str(), nullptr)));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return 0;
}

}  // namespace pom::qt
