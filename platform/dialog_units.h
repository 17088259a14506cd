// Dialog units to pixels: an x unit is a quarter of the dialog font's average character width,
// a y unit an eighth of its height, each product rounded to the nearest pixel.
#pragma once

#include "platform/geometry.h"

namespace pom {

struct BaseUnits {
  int cx;  // average character width of the dialog font, pixels
  int cy;  // character height of the dialog font, pixels
};

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// The average character width as the dialog manager takes it: the width of the 52 letters
// A-Z a-z, averaged and rounded.
int AverageCharWidth(int widthOfLetters);

RECT MapDialogRect(const RECT& units, const BaseUnits& base);

}  // namespace pom
