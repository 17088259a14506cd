// What the user's input means, decided once for every backend: hit tests on every pointer move,
// a body that hits as caption is dragged, caption presses and releases are non-client messages,
// Enter presses the default push button, Escape and the close box cancel, Alt with a letter
// presses the control marked with it, and a disabled or hidden window gets no input at all.
// Backends report raw input here.
#pragma once

#include "platform/constants.h"
#include "platform/cstring.h"
#include "platform/default_input.h"
#include "platform/geometry.h"
#include "platform/types.h"

namespace pom::input {

enum class Button { Left, Right, Middle };

void PointerMoved(HWND top, POINT screen);
void ButtonPressed(HWND top, Button button, POINT screen);
// A window released from a drag is hit-tested at once, also where the pointer has left it (a
// window manager stopped it short): where it rests becomes its place.
void ButtonReleased(HWND top, Button button, POINT screen);
// A key that reached the window itself (no control took it).
void KeyPressed(HWND top, int virtualKey);
// Alt with a letter or digit in a dialog (the key's character, either case), which the dialog
// manager takes before any control: the first shown and enabled button or check box whose text
// marks that character with & takes the focus and is clicked, a check box changing its state
// first. Without one nothing happens; the key is never typed.
void MnemonicPressed(HWND top, char key);
void CloseRequested(HWND top);
// A push button or check box was clicked; a check box has already changed its state.
void ControlClicked(HWND control);
void TextEdited(HWND edit, const CString& text);
void FocusChanged(HWND control);
void TimerFired(HWND w, UINT_PTR id);
void Painted(HWND top);
// The window system placed the window elsewhere than asked (a window manager's doing).
void WindowPlaced(HWND top, const RECT& actual);

// A hit test for a pointer resting on a window that moved under it.
void HoverCheck(HWND top);
bool AcceptsInput(HWND top);

}  // namespace pom::input
