#include "creature/sway.h"

#include <cmath>

int SwayShift(int t) {
  const int r = t % kSwayPeriod;
  return static_cast<int>(std::cos((2 * r) * kPi / 50.0) * kSwayAmplitude);
}

SwayResult ComputeSway(int t, const CRect& stored, POINT pointer, int hover, const CRect& screen) {
  const int dx = SwayShift(t);
  int dy = kDodgeStep * hover;
  // Up when the pointer is below the stored centre line, down when on or above it.
  if (pointer.y > stored.top + (stored.bottom - stored.top) / 2) dy = -dy;

  CRect target = stored;
  target.OffsetRect(dx, dy);

  // Each edge test looks at the target and moves the resting place; the jump shows next tick.
  CRect next = stored;
  const int width = screen.right - screen.left;
  const int height = screen.bottom - screen.top;
  // The left and top edges are the desktop's, 0 where the primary monitor is the screen's corner.
  if (target.left < screen.left) next.OffsetRect(width / 2, 0);
  if (screen.right < target.right) next.OffsetRect((-width) / 2, 0);
  if (target.top < screen.top) next.OffsetRect(0, height / 2);
  if (screen.bottom < target.bottom) next.OffsetRect(0, (-height) / 2);
  return SwayResult{target, next};
}

int NextTick(int tick) { return static_cast<int>(static_cast<unsigned int>(tick) + 1u); }
