// The program's changes to a window record, realised by the backend: moves, showing and hiding,
// enabling. A window being dragged or lying under a resting pointer is kept right on each.
#pragma once

#include "platform/geometry.h"
#include "platform/types.h"

namespace pom {

// The program moves a window. One that the user is dragging stays under the pointer; one that
// now lies under a resting pointer gets a hit test after the current handler.
void MoveWindowTo(HWND w, const RECT& r);
void ShowWindowCore(HWND w, bool show);
// Places a window over the middle of its owner, kept on the screen.
void CenterOverOwner(HWND w);
// A disabled window stops being dragged.
void EnableWindowCore(HWND w, bool enable);

}  // namespace pom
