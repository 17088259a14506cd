// What the creature's X window tells window managers and taskbars before it is mapped. Provides:
// its class, role and process, the close protocol, a normal window without decorations that is
// never handed the keyboard unasked (it takes it when the window manager offers it), its fixed
// size at the program's own position, its taskbar name and icon; the keep-above state and no place
// in pagers, set before each map. Leaves out: the state it changes while it runs (the user time
// when shown again).
// "On top" names the window manager's keep-above state, in which it keeps a window over other
// programs' windows; the program's own windows kept over the creature are x_over_creature's.
#pragma once

#include <xcb/xcb.h>

#include "platform/cstring.h"
#include "platform/geometry.h"
#include "platform/x/x_atoms.h"
#include "platform/x/x_pictures.h"
#include "platform/window_core.h"

namespace pom::x {

class XDisplay;

// Every property of the window `id` drawn for `core`, at `position` in screen pixels, with the
// program's icon.
void SetWindowHints(XDisplay& display, xcb_window_t id, HWND core, POINT position, int scale, const XPixels& icon);
// What makes a window of the creature's kind to a window manager, on any connection: a normal
// window without decorations, never handed the keyboard unasked, in the normal state, at its own
// position (screen pixels) with a fixed size. The bench's managed floor is such a window too.
void SetWindowKind(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id, POINT position, int width, int height);
// The name taskbars list: the window's text, or the program's name when it has none.
void SetWindowName(XDisplay& display, xcb_window_t id, const CString& text);

// Puts the keep-above state among the window's states; only for a window that is not mapped,
// where the window manager reads it when the window maps.
void HoldOnTop(XDisplay& display, xcb_window_t id);
void HoldOnTop(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id);
// Puts the state that leaves the window out of pagers among its states, as HoldOnTop does: a
// pager redraws its picture of the desk at every move of a window it shows, which for a window
// that moves every tick is most of what a panel spends. Taskbars still list it.
void SkipPager(XDisplay& display, xcb_window_t id);
void SkipPager(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id);
// Asks the window manager to keep the mapped window above again, as a program asks for it.
void AskOnTop(XDisplay& display, xcb_window_t id);
// Whether the window's states hold the keep-above state.
bool HeldOnTop(XDisplay& display, xcb_window_t id);
// Asks the window manager to bring the window to the front as a pager would, which no manager
// takes for a wish to be used.
void RaiseAsPager(XDisplay& display, xcb_window_t id);
// Asks the window manager to make the window the active one as a pager would (a taskbar's
// click), which managers that keep a restack from a program's window under another's honour.
void ActivateAsPager(XDisplay& display, xcb_window_t id);

}  // namespace pom::x
