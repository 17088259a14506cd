// The creature window's set-up and pointer arithmetic, as plain logic.
#pragma once

#include "platform/geometry.h"
#include "platform/types.h"

// The ellipse's bounding rectangle for a client width: (0, 1) to (W, W). The width serves for the
// bottom edge too, and the top edge is 1.
CRect RegionBounds(int clientWidth);

// The resting place at set-up: the window's rectangle moved right by half the screen's width and
// down by half its height, the halves truncated toward zero.
CRect RestingPlace(const CRect& window, const CRect& screen);

// A rectangle of the window's size at the screen's top-left corner.
CRect AtCorner(const CRect& window, const CRect& screen);

// Whether the inner rectangle lies wholly inside the outer one.
bool Contains(const CRect& outer, const CRect& inner);

// Which of the seven faces one random number shows.
int FaceIndex(int random);

// The centre of the stored rectangle, where the Enter key opens the menu.
CPoint MenuPoint(const CRect& stored);

// Where the minimised window draws its icon in a client area.
CPoint IconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

struct HitDecision {
  UINT code;    // what the hit test returns
  bool rebase;  // the stored rectangle takes the window's current one
  bool hover;   // the pointer touched the body: dodge on the next tick
};

// While the right button is down on the body nothing is refreshed and the body is plain client
// area; otherwise every hit test re-bases, and the client area is reported as caption.
HitDecision DecideHitTest(UINT systemCode, BOOL ncRightDown);
