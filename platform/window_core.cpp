/*
 * Keeps the list of live window records and answers questions about them: which are alive, how
 * they nest, where they lie. Lookups that may be handed a stale handle test it against the list
 * before following it. Creating and deleting records is left to the callers, which register and
 * unregister them here.
 */
#include "platform/window_core.h"

#include <algorithm>

#include "platform/constants.h"
#include "platform/message_queue.h"

namespace pom {

namespace {

// A handful of windows: a flat list is searched faster than a hash, on every message. Never
// destroyed: windows that static objects own are unregistered during exit, in any order.
std::vector<HWND>& g_windows = *new std::vector<HWND>;

// The caller checks that at + 3 is inside b. Bytes 2C 01 00 00 give 300 on any host.
std::uint32_t ReadLe32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

// Compares addresses without following w, so a handle whose record is already deleted may be
// passed.
bool IsLiveWindow(HWND w) { return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end(); }
void RegisterWindow(HWND w) {
  if (!IsLiveWindow(w)) g_windows.push_back(w);
}
std::size_t LiveWindowCount() { return g_windows.size(); }
void UnregisterWindow(HWND w) {
  std::erase(g_windows, w);
  PurgePosted(w);
}

// Follows parents, not owners, so an owned dialog is its own top. The handle is not checked: it
// must be live or null.
HWND TopLevelOf(HWND w) {
  while (w && w->parent) w = w->parent;
  return w;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> tops;
  for (HWND w : g_windows) {
    if (!w->parent && !w->destroying) tops.push_back(w);
  }
  return tops;
}

HWND FindChild(HWND dialog, int id) {
  if (!IsLiveWindow(dialog)) return nullptr;
  for (HWND c : dialog->children) {
    if (c->id == id) return c;
  }
  return nullptr;
}

HWND DefaultButton(HWND dialog) {
  if (!IsLiveWindow(dialog)) return nullptr;
  for (HWND c : dialog->children) {
    if (c->kind == ControlKind::DefPushButton) return c;
  }
  return nullptr;
}

bool PointOnBody(HWND top, POINT p) {
  if (!IsLiveWindow(top) || !PtInRect(&top->rect, p)) return false;
  if (!top->hasRegion) return true;
  // Spans count from the window's corner: with left at 100, screen x 105 becomes 5.
  const int x = p.x - top->rect.left;
  const int y = p.y - top->rect.top;
  return std::any_of(top->region.begin(), top->region.end(),
                     [x, y](const Span& s) { return s.y == y && x >= s.x0 && x < s.x1; });
}

POINT PlaceOverOwner(HWND owner, const RECT& screen, int width, int height) {
  RECT around = screen;
  if (IsLiveWindow(owner) && owner->visible) around = owner->rect;
  int x = around.left + ((around.right - around.left) - width) / 2;
  int y = around.top + ((around.bottom - around.top) - height) / 2;
  // The left and top limits are applied last, so a window larger than the screen keeps its top
  // left corner visible.
  x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
  y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
  return POINT{x, y};
}

ControlKind KindOf(const DialogControl& c) {
  const std::string_view cls(c.className ? c.className : "");
  if (cls == "edit") return ControlKind::Edit;
  if (cls == "static") {
    switch (c.style & SS_TYPEMASK) {
      case SS_ICON:
        return ControlKind::StaticIcon;
      case SS_BITMAP:
        return ControlKind::StaticBitmap;
      default:
        return ControlKind::StaticText;
    }
  }
  // Every class but edit and static, a null one too, is taken for a button.
  switch (c.style & BS_TYPEMASK) {
    case BS_DEFPUSHBUTTON:
      return ControlKind::DefPushButton;
    case BS_AUTOCHECKBOX:
      return ControlKind::CheckBox;
    case BS_GROUPBOX:
      return ControlKind::GroupBox;
    default:
      return ControlKind::PushButton;
  }
}

bool BitmapSize(std::span<const unsigned char> bmp, int* width, int* height) {
  // The height is the last field read, bytes 22 to 25, hence 26. On failure the outputs stay
  // untouched.
  if (bmp.size() < 26 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  *width = static_cast<int>(ReadLe32(bmp, 18));
  const auto h = static_cast<std::int32_t>(ReadLe32(bmp, 22));
  *height = h < 0 ? -h : h;
  return true;
}

}  // namespace pom
