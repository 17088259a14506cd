// The whole-number factor by which the program's pixels are drawn on a high-resolution screen.
// The program's own arithmetic (sway, edges, dialog units) stays in its pixels at factor 1.
#pragma once

namespace pom {

// Chosen once at start by the window-system backend.
int DisplayScale();
void SetDisplayScale(int factor);

// Floor division, so that negative screen positions map to the pixel they lie in.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace pom
