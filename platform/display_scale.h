// The whole-number factor by which the program's pixels are drawn on a high-resolution screen.
// The program's own arithmetic (sway, edges, dialog units) stays in its pixels at factor 1.
#pragma once

namespace pom {

// POM_SCALE if it holds a whole number from 1 to 8, else QT_SCALE_FACTOR rounded, else the
// X resource Xft.dpi over 96, a half rounding down (144 dpi stays 1, 192 dpi is 2). Null or
// unusable values are skipped; the result is at least 1.
int ChooseDisplayScale(const char* pomScale, const char* qtScaleFactor, int xftDpi);

// The Xft.dpi value in the text of the RESOURCE_MANAGER property, or 0.
int XftDpiFromResources(const char* resources);

int DisplayScale();
void SetDisplayScale(int factor);

// Floor division, so that negative screen positions map to the pixel they lie in.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace pom
