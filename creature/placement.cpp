/*
 * Stateless integer geometry and hit-test rules: each function works from its arguments alone, so
 * calls need no order, and moving windows or storing rectangles is left to the caller.
 */
#include "creature/placement.h"

#include "platform/constants.h"

CRect RegionBounds(int clientWidth) { return CRect(0, 1, clientWidth, clientWidth); }

CRect RestingPlace(const CRect& window, const CRect& screen) {
  CRect r = window;
  r.OffsetRect(screen.Width() / 2, screen.Height() / 2);
  return r;
}

CRect AtCorner(const CRect& window, const CRect& screen) {
  return CRect(screen.left, screen.top, screen.left + window.Width(), screen.top + window.Height());
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const CRect& outer, const CRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The remainder takes the sign of its input, so only a non-negative number gives 0 to 6.
int FaceIndex(int random) { return random % 7; }

CPoint MenuPoint(const CRect& stored) {
  // Half the extent is added to the near edge, so an odd size rounds toward left and top: 10 to 15
  // gives 12.
  return CPoint(stored.left + (stored.right - stored.left) / 2, stored.top + (stored.bottom - stored.top) / 2);
}

CPoint IconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  // The added 1 rounds an odd positive gap up: client 101 and icon 32 give 35.
  return CPoint((clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2);
}

HitDecision DecideHitTest(UINT systemCode, BOOL ncRightDown) {
  // Tested first, so a client hit stays client while the right button is down.
  if (ncRightDown) return HitDecision{systemCode, false, false};
  // A caption code lets a left press on the body start the default drag.
  if (systemCode == static_cast<UINT>(HTCLIENT)) return HitDecision{static_cast<UINT>(HTCAPTION), true, true};
  return HitDecision{systemCode, true, false};
}
