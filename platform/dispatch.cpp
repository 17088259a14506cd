/*
 * Routes one queued item per call to a hover check or to Send.
 */
#include "platform/dispatch.h"

#include "platform/input.h"
#include "platform/window_core.h"

namespace pom {

bool DispatchOnePosted() {
  PostedMessage item;
  if (!TakePosted(&item)) return false;
  // An item for a dead window is dropped, yet still counts as taken.
  if (!IsLiveWindow(item.window)) return true;
  if (item.hoverCheck) {
    input::HoverCheck(item.window);
  } else {
    Send(item.window, item.message, item.wParam, item.lParam);
  }
  return true;
}

}  // namespace pom
