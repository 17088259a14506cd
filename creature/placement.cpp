/*
 * Computes the dialog's rectangles, points and hit-test decisions from the arguments alone,
 * keeping no state between calls.
 */
#include "creature/placement.h"

#include "platform/constants.h"

CRect RegionBounds(int clientWidth) { return CRect(0, 1, clientWidth, clientWidth); }

CRect RestingPlace(const CRect& window, const CRect& screen) {
  CRect r = window;
  r.OffsetRect(screen.Width() / 2, screen.Height() / 2);
  return r;
}

// The result stays within 0 to 6 only for a non-negative number, which std::rand gives.
int FaceIndex(int random) { return random % 7; }

CPoint MenuPoint(const CRect& stored) {
  return CPoint(stored.left + (stored.right - stored.left) / 2, stored.top + (stored.bottom - stored.top) / 2);
}

CPoint IconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  // The added 1 rounds an odd gap up: a 32-pixel icon in 57 pixels starts at 26 / 2 = 13.
  return CPoint((clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2);
}

HitDecision DecideHitTest(UINT systemCode, BOOL ncRightDown) {
  if (ncRightDown) return HitDecision{systemCode, false, false};
  if (systemCode == static_cast<UINT>(HTCLIENT)) return HitDecision{static_cast<UINT>(HTCAPTION), true, true};
  return HitDecision{systemCode, true, false};
}
