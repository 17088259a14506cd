// Delivering what is posted: every modal loop, however deeply nested, takes queued messages in
// order and hands each to its window, or runs the hit test asked for a resting pointer.
#pragma once

#include "platform/message_queue.h"
#include "platform/types.h"
#include "platform/wnd.h"

namespace pom {

// Takes one queued message and dispatches it; false when the queue is empty.
bool DispatchOnePosted();

}  // namespace pom
