#include "platform/input.h"

#include "platform/backend.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

namespace pom::input {

namespace {

LPARAM Pack(POINT p) { return MAKELPARAM_XY(p.x, p.y); }

// The client area begins at the window's own corner: with the window at 100, 50 a screen point
// 130, 70 becomes 30, 20.
POINT ToClient(HWND top, POINT p) { return POINT{p.x - top->rect.left, p.y - top->rect.top}; }

UINT DownMessage(Button b, bool client) {
  switch (b) {
    case Button::Left:
      return client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN;
    case Button::Right:
      return client ? WM_RBUTTONDOWN : WM_NCRBUTTONDOWN;
    case Button::Middle:
      return client ? WM_MBUTTONDOWN : WM_NULL;
  }
  return WM_NULL;
}

UINT UpMessage(Button b, bool client) {
  switch (b) {
    case Button::Left:
      return client ? WM_LBUTTONUP : WM_NCLBUTTONUP;
    case Button::Right:
      return client ? WM_RBUTTONUP : WM_NCRBUTTONUP;
    case Button::Middle:
      return client ? WM_MBUTTONUP : WM_NULL;
  }
  return WM_NULL;
}

int HitTest(HWND top, POINT p) { return static_cast<int>(Send(top, WM_NCHITTEST, 0, Pack(p))); }

// The pointer has just been noted, so the held place follows it.
void MoveHeld(HWND top) {
  POINT at;
  DragPosition(top, &at);
  // The size is kept and the corner moves: 100, 100, 300, 200 held at 120, 90 becomes 120, 90,
  // 320, 190.
  const int width = top->rect.right - top->rect.left;
  const int height = top->rect.bottom - top->rect.top;
  top->rect = RECT{at.x, at.y, at.x + width, at.y + height};
  TheBackend().SyncGeometry(top);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The character that & marks in a control's text; && is a plain &. No trail byte of the
// program's code pages is an &, so the bytes can be read one by one.
char MarkedCharacter(const CString& text) {
  const char* s = text;
  for (int i = 0; s[i] != '\0'; ++i) {
    if (s[i] != '&') continue;
    // For Save && &Quit the pair is skipped and Q is returned; a lone & at the end yields the
    // terminator, the same as no mark.
    if (s[i + 1] != '&') return Upper(s[i + 1]);
    ++i;
  }
  return '\0';
}

}  // namespace

bool AcceptsInput(HWND top) { return IsLiveWindow(top) && top->visible && top->enabled && !top->destroying; }

void PointerMoved(HWND top, POINT p) {
  NoteCursor(p);
  // Tested before AcceptsInput, so a window being dragged follows the pointer even while disabled.
  if (IsDragging(top) && IsLiveWindow(top)) {
    MoveHeld(top);
    return;
  }
  if (!AcceptsInput(top)) return;
  const int hit = HitTest(top, p);
  if (!IsLiveWindow(top)) return;
  // Codes above HTCLIENT are frame parts such as the caption; they get the hit code and screen
  // coordinates, while codes below HTCLIENT send nothing.
  if (hit == HTCLIENT) {
    Send(top, WM_MOUSEMOVE, 0, Pack(ToClient(top, p)));
  } else if (hit > HTCLIENT) {
    Send(top, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), Pack(p));
  }
}

void ButtonPressed(HWND top, Button button, POINT p) {
  NoteCursor(p);
  if (!AcceptsInput(top)) return;
  const int hit = HitTest(top, p);
  if (!IsLiveWindow(top) || hit <= HTNOWHERE) return;
  // A click is the user's own choice of window, so it may take the keyboard focus.
  TheBackend().Activate(top);
  const bool client = hit == HTCLIENT;
  const UINT message = DownMessage(button, client);
  if (message == WM_NULL) return;
  const UINT flags = button == Button::Left ? MK_LBUTTON : button == Button::Right ? MK_RBUTTON : 0;
  if (client) {
    Send(top, message, flags, Pack(ToClient(top, p)));
  } else {
    Send(top, message, static_cast<WPARAM>(hit), Pack(p));
  }
}

void ButtonReleased(HWND top, Button button, POINT p) {
  NoteCursor(p);
  if (button == Button::Left && IsDragging(top)) {
    CancelDrag(top);
    // The dropped window is hit-tested at once, so its new place becomes its resting place; also
    // where a window manager stopped it short of the pointer.
    if (!AcceptsInput(top)) return;
    if (PointOnBody(top, p)) {
      PointerMoved(top, p);
    } else {
      HitTest(top, p);
    }
    return;
  }
  if (!AcceptsInput(top)) return;
  // A release away from the body belongs to whatever lies under the pointer.
  if (!PointOnBody(top, p)) return;
  const int hit = HitTest(top, p);
  if (!IsLiveWindow(top) || hit <= HTNOWHERE) return;
  const bool client = hit == HTCLIENT;
  const UINT message = UpMessage(button, client);
  if (message == WM_NULL) return;
  if (client) {
    Send(top, message, 0, Pack(ToClient(top, p)));
  } else {
    Send(top, message, static_cast<WPARAM>(hit), Pack(p));
  }
}

void KeyPressed(HWND top, int virtualKey) {
  if (!AcceptsInput(top) || top->kind != ControlKind::Dialog) return;
  if (virtualKey == VK_RETURN) {
    HWND target = top->focus;
    const bool focusIsButton = IsLiveWindow(target) && target->visible &&
                               (target->kind == ControlKind::PushButton || target->kind == ControlKind::DefPushButton);
    if (!focusIsButton) target = DefaultButton(top);
    const int id = target ? target->id : IDOK;
    Send(top, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(target));
  } else if (virtualKey == VK_ESCAPE) {
    Send(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(FindChild(top, IDCANCEL)));
  }
}

void MnemonicPressed(HWND top, char key) {
  // A zero key must not pass, since MarkedCharacter returns zero for unmarked text and the two
  // would match.
  if (!AcceptsInput(top) || top->kind != ControlKind::Dialog || key == '\0') return;
  for (HWND c : top->children) {
    const bool button =
        c->kind == ControlKind::PushButton || c->kind == ControlKind::DefPushButton || c->kind == ControlKind::CheckBox;
    if (!button || !c->visible || !c->enabled || MarkedCharacter(c->text) != Upper(key)) continue;
    // As a click of the pointer: the focus first, then the state, then the notice.
    CWnd::FromHandle(c)->SetFocus();
    if (c->kind == ControlKind::CheckBox) {
      c->checked = !c->checked;
      TheBackend().SyncCheck(c);
    }
    ControlClicked(c);
    // Stops here because the handler may have changed or destroyed the children being walked.
    return;
  }
}

void CloseRequested(HWND top) {
  if (!AcceptsInput(top)) return;
  Send(top, WM_CLOSE, 0, 0);
}

void ControlClicked(HWND control) {
  if (!IsLiveWindow(control) || !control->enabled || !control->visible) return;
  HWND top = control->parent;
  if (!AcceptsInput(top)) return;
  Send(top, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void TextEdited(HWND edit, const CString& text) {
  if (IsLiveWindow(edit)) edit->text = text;
}

void FocusChanged(HWND control) {
  if (!IsLiveWindow(control)) return;
  HWND top = TopLevelOf(control);
  if (top != control) top->focus = control;
}

// Needs a live window but not a shown or enabled one, so timers go on while a dialog is hidden or
// disabled.
void TimerFired(HWND w, UINT_PTR id) {
  if (IsLiveWindow(w) && !w->destroying) Send(w, WM_TIMER, id, 0);
}

void Painted(HWND top) {
  if (IsLiveWindow(top) && !top->destroying) Send(top, WM_PAINT, 0, 0);
}

void WindowPlaced(HWND top, const RECT& actual) {
  // Stored without SyncGeometry, since the window system has already put the window there.
  if (IsLiveWindow(top)) top->rect = actual;
}

void HoverCheck(HWND top) {
  if (!AcceptsInput(top) || IsDragging(top) || !PointOnBody(top, LastCursor())) return;
  // Asked again: a pointer warped away from where it rested moves nothing the layer sees.
  const POINT now = TheBackend().CursorPosNow();
  NoteCursor(now);
  if (PointOnBody(top, now)) PointerMoved(top, now);
}

}  // namespace pom::input
