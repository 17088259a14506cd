/*
 * Dialog-unit conversion in integer arithmetic, with the rounding of both axes left to one 64-bit
 * multiply and divide.
 */
#include "platform/dialog_units.h"

#include <cstdint>

namespace pom {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // Half the divisor goes onto the magnitude before dividing: 7 * 6 / 4 becomes (42 + 2) / 4 = 11.
  const std::int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int AverageCharWidth(int widthOfLetters) { return (widthOfLetters / 26 + 1) / 2; }

RECT MapDialogRect(const RECT& u, const BaseUnits& base) {
  return RECT{MulDiv(u.left, base.cx, 4), MulDiv(u.top, base.cy, 8), MulDiv(u.right, base.cx, 4),
              MulDiv(u.bottom, base.cy, 8)};
}

}  // namespace pom
