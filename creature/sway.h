// The creature's placement step: a sideways sway on a cosine curve around the stored rectangle,
// a dodge away from the pointer, and a jump by half a screen at the screen's edges.
#pragma once

#include "platform/geometry.h"

constexpr int kSwayPeriod = 50;          // ticks per sway period
constexpr double kSwayAmplitude = 30.0;  // pixels
constexpr int kDodgeStep = 5;            // pixels per tick
constexpr double kPi = 3.1415926535;     // this decimal, not a full-precision pi

struct SwayResult {
  CRect target;  // where the window goes on this tick
  CRect stored;  // the new resting place
};

// t: the tick count (already incremented); stored: the resting place; pointer: screen pixels;
// hover: 1 when the pointer touched the body since the last tick; screen: the desktop, the primary
// monitor, whose corner is the screen's (0, 0) or lies elsewhere on it.
SwayResult ComputeSway(int t, const CRect& stored, POINT pointer, int hover, const CRect& screen);

// The sideways shift of tick t, truncated toward zero.
int SwayShift(int t);

// The next value of the tick counter; after INT_MAX it goes on from INT_MIN.
int NextTick(int tick);
