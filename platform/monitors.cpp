/*
 * Finds the monitor under a rectangle and tells windows of display changes. MonitorFromRect stores
 * the backend's monitor list and returns a place in it as the handle; GetMonitorInfo reads that
 * stored list without asking the backend again. A handle must therefore be used before the next
 * lookup replaces the list.
 */
#include "platform/monitors.h"

#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/constants.h"
#include "platform/message_queue.h"
#include "platform/window_core.h"

namespace {

// What the last MonitorFromRect saw, so that its handle and GetMonitorInfo agree.
std::vector<RECT> g_seen;
RECT g_seenPrimary{};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

HMONITOR MonitorFromRect(LPCRECT rect, DWORD) {
  if (!rect || !pom::HasBackend()) return nullptr;
  g_seen = pom::TheBackend().MonitorRects();
  g_seenPrimary = pom::TheBackend().ScreenRect();
  const int at = pom::LargestOverlap(*rect, g_seen.data(), static_cast<int>(g_seen.size()));
  // A handle is the monitor's place in the list, counted from 1.
  return at < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(at) + 1);
}

BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(monitor);
  if (!info || at == 0 || at > g_seen.size()) return FALSE;
  const RECT& r = g_seen[at - 1];
  info->rcMonitor = r;
  info->rcWork = r;
  // The primary monitor is known by its bounds alone, compared with the screen rectangle taken in
  // the same lookup.
  info->dwFlags = SameRect(r, g_seenPrimary) ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

namespace pom {

int LargestOverlap(const RECT& r, const RECT* rects, int count) {
  int best = -1;
  long long bestArea = 0;
  for (int i = 0; i < count; ++i) {
    const RECT& m = rects[i];
    const long long w = std::min(r.right, m.right) - std::max(r.left, m.left);
    const long long h = std::min(r.bottom, m.bottom) - std::max(r.top, m.top);
    // Rectangles that only touch give a width or height of 0 and do not count. A 100 by 100 window
    // at x 1900, over monitors that meet at x 1920, covers 2000 and then 8000 pixels, so index 1
    // wins.
    if (w <= 0 || h <= 0 || w * h <= bestArea) continue;
    best = i;
    bestArea = w * h;
  }
  return best;
}

void DisplayChanged() {
  if (!HasBackend()) return;
  const RECT desktop = TheBackend().ScreenRect();
  const LPARAM size = MAKELPARAM_XY(desktop.right - desktop.left, desktop.bottom - desktop.top);
  for (HWND w : TopLevelWindows()) Post(w, WM_DISPLAYCHANGE, 32, size);
}

}  // namespace pom
