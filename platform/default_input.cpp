/*
 * Supplies the fallback handling of messages and keeps the pointer state behind it: the last noted
 * cursor place and the one current drag. A caption press stores the held window and the grip
 * offset; DragPosition combines that offset with the latest NoteCursor place, so the cursor must
 * be noted before the position is asked for.
 */
#include "platform/default_input.h"

#include "platform/constants.h"
#include "platform/message_queue.h"
#include "platform/window_core.h"

namespace pom {

LRESULT DefaultWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return PointOnBody(w, p) ? HTCLIENT : HTNOWHERE;
    }
    case WM_CLOSE:
      // A dialog treats its close box like Escape.
      if (w->kind == ControlKind::Dialog) {
        // Posted rather than sent, so the cancel is handled after this call has returned.
        Post(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(FindChild(w, IDCANCEL)));
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (static_cast<int>(wParam) == HTCAPTION) {
        input::BeginDrag(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace pom

namespace pom::input {

namespace {

struct Drag {
  HWND window = nullptr;
  POINT offset{};
};

Drag g_drag;
POINT g_cursor{0, 0};

}  // namespace

void NoteCursor(POINT screen) { g_cursor = screen; }
POINT LastCursor() { return g_cursor; }

void BeginDrag(HWND top, POINT p) {
  if (!IsLiveWindow(top)) return;
  g_drag.window = top;
  // A press at (110, 205) on a window at (100, 200) stores (10, 5); with the cursor at (150, 260),
  // DragPosition then gives (140, 255).
  g_drag.offset = POINT{p.x - top->rect.left, p.y - top->rect.top};
}

// Without a drag the stored window is null, so a null top must not count as a match.
bool IsDragging(HWND top) { return top && g_drag.window == top; }

void CancelDrag(HWND top) {
  if (g_drag.window == top) g_drag = Drag{};
}

bool DragPosition(HWND top, POINT* topLeft) {
  if (g_drag.window != top) return false;
  *topLeft = POINT{g_cursor.x - g_drag.offset.x, g_cursor.y - g_drag.offset.y};
  return true;
}

}  // namespace pom::input
