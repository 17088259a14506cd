// Sending and posting messages: SendMessage calls the window's handler at once; PostMessage
// queues, and every modal loop, however deeply nested, takes queued messages in order.
#pragma once

#include <vector>

#include "platform/backend.h"
#include "platform/types.h"

namespace pom {

LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Thread-safe: the sound output posts its completion notice from its own thread.
void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Asks for a hit test once the current handler has returned, if the pointer rests on the window.
void PostHoverCheck(HWND w);
// Takes one queued message and dispatches it; false when the queue is empty.
bool DispatchOnePosted();
// Drops what is queued for a window that is going away.
void PurgePosted(HWND w);

// The handling a message gets when the window's table has no entry for it.
LRESULT DefaultWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);

// The message whose handler is running, for CWnd::Default.
struct CurrentMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
const CurrentMessage& Current();
class CurrentMessageScope {
 public:
  CurrentMessageScope(UINT message, WPARAM wParam, LPARAM lParam);
  ~CurrentMessageScope();

 private:
  CurrentMessage m_saved;
};

// Nested modal loops, innermost last.
void PushModal(ModalLoop* loop);
void PopModal(ModalLoop* loop);
// The window that owns a box or file dialog opened without an owner: the innermost modal
// window that is still enabled, else the main window.
HWND DefaultOwner();

}  // namespace pom
