// The queue of posted messages: PostMessage queues, and every modal loop, however deeply nested,
// takes queued messages in order. Also carries the hit tests asked for after a window moved
// under a resting pointer.
#pragma once

#include "platform/types.h"

namespace pom {

struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool hoverCheck;  // a hit test for a resting pointer rather than a message
};

// Thread-safe: the sound output posts its completion notice from its own thread.
void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Asks for a hit test once the current handler has returned, if the pointer rests on the window.
void PostHoverCheck(HWND w);
// Takes the oldest queued item; false when the queue is empty.
bool TakePosted(PostedMessage* item);
// Drops what is queued for a window that is going away.
void PurgePosted(HWND w);

}  // namespace pom
