/*
 * Writes each change into the window record first and then tells the backend, so the record
 * already holds the new state when the backend is called. Showing or enabling a window that is
 * already in that state ends before the backend is reached.
 */
#include "platform/window_ops.h"

#include "platform/backend.h"
#include "platform/default_input.h"
#include "platform/message_queue.h"
#include "platform/window_core.h"

namespace pom {

void MoveWindowTo(HWND w, const RECT& r) {
  if (!IsLiveWindow(w)) return;
  RECT target = r;
  POINT held;
  // During a drag the held position replaces the requested corner and only the size is taken: {0,
  // 0, 50, 40} held at (300, 200) becomes {300, 200, 350, 240}.
  if (input::DragPosition(w, &held)) {
    target = RECT{held.x, held.y, held.x + (r.right - r.left), held.y + (r.bottom - r.top)};
  }
  w->rect = target;
  TheBackend().SyncGeometry(w);
  if (!w->parent && w->visible && PointOnBody(w, input::LastCursor())) PostHoverCheck(w);
}

void ShowWindowCore(HWND w, bool show) {
  if (!IsLiveWindow(w) || w->visible == show) return;
  w->visible = show;
  if (!show && !w->parent) input::CancelDrag(w);
  TheBackend().SyncVisible(w);
}

void CenterOverOwner(HWND w) {
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  const POINT at = PlaceOverOwner(w->owner, TheBackend().ScreenRect(), width, height);
  MoveWindowTo(w, RECT{at.x, at.y, at.x + width, at.y + height});
}

void EnableWindowCore(HWND w, bool enable) {
  if (!IsLiveWindow(w) || w->enabled == enable) return;
  w->enabled = enable;
  if (!enable) input::CancelDrag(w);
  TheBackend().SyncEnabled(w);
}

}  // namespace pom
