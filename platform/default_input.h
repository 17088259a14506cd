// What input does when no handler takes it: the pointer's last known place, the drag that a
// caption press starts, and the default window procedure. Below the windows' objects, so that
// they and the input rules (input.h) both build on it.
#pragma once

#include "platform/geometry.h"
#include "platform/types.h"

namespace pom {

// The handling a message gets when the window's table has no entry for it: the body hits as
// client, a dialog's close box cancels, a caption press starts a drag.
LRESULT DefaultWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pom

namespace pom::input {

// The window follows the pointer until the left button is released.
void BeginDrag(HWND top, POINT screen);
bool IsDragging(HWND top);
void CancelDrag(HWND top);
// Where the window is held while dragged: the pointer less the offset taken on the press.
bool DragPosition(HWND top, POINT* topLeft);

void NoteCursor(POINT screen);
POINT LastCursor();

}  // namespace pom::input
