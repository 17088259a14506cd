// The floors' window shape: a square window cut to the ellipse it holds, one rectangle a row,
// as the creature's region is.
#pragma once

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <vector>

inline void CutToEllipse(xcb_connection_t* c, xcb_window_t w, int side) {
  std::vector<xcb_rectangle_t> rows(static_cast<std::size_t>(side));
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    const double dy = (y + 0.5 - r) / r;
    const int half = static_cast<int>(r * std::sqrt(std::max(0.0, 1 - dy * dy)));
    rows[static_cast<std::size_t>(y)] = xcb_rectangle_t{static_cast<int16_t>(side / 2 - half), static_cast<int16_t>(y),
                                                        static_cast<uint16_t>(2 * half), 1};
  }
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, w, 0, 0,
                       static_cast<uint32_t>(rows.size()), rows.data());
}
