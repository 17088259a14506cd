// The monitors as the program sees them: the one a rectangle lies on, with what it shows, and the
// notice every top-level window gets when the monitors or the screen change. The desktop window
// (CWnd::GetDesktopWindow) is the primary monitor.
#pragma once

#include "platform/geometry.h"
#include "platform/types.h"

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;  // the same as rcMonitor: the panels' share is the window manager's to keep
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
using LPCRECT = const RECT*;

// The monitor that shows the largest part of the rectangle; with MONITOR_DEFAULTTONULL, the only
// default offered, null when none shows any of it. The handle holds until the next call.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info);

namespace pom {

// The index of the rectangle that has the largest part of r, or -1 when none meets it; the first
// of equals.
int LargestOverlap(const RECT& r, const RECT* rects, int count);

// Backends call this when the monitors or the screen changed: every top-level window is posted
// WM_DISPLAYCHANGE with the bits per pixel and the desktop's new width and height.
void DisplayChanged();

}  // namespace pom
