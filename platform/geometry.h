// Points and rectangles in window-system pixels; RECT order is left, top, right, bottom.
#pragma once

#include "platform/types.h"

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

inline BOOL OffsetRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

// Right and bottom edges are outside, as everywhere in the window system.
inline BOOL PtInRect(const RECT* r, POINT p) {
  // The range is half-open: a rectangle from 0 to 10 holds x = 9 but not x = 10, and an empty or
  // inverted one holds no point.
  return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // Goes negative when right lies left of left; nothing here normalises the edges.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // The leading :: is needed, because inside the class this member's name hides the free function.
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  // Hands out this object itself, so a callee that writes through the pointer changes this
  // rectangle.
  operator LPRECT() { return this; }
  operator const RECT*() const { return this; }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
