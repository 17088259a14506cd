// Input through the X server's own path, as a device's: the XTEST extension's fake motion and
// buttons, sent on a connection of the test's (which may hold the server while it sends).
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstring>

#include "platform/geometry.h"

// type: XCB_MOTION_NOTIFY (to an absolute place), XCB_BUTTON_PRESS or XCB_BUTTON_RELEASE with the
// button in detail; not flushed.
inline void FakeInput(xcb_connection_t* c, uint8_t type, uint8_t detail, POINT at) {
  static xcb_extension_t xtest{"XTEST", 0};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  uint8_t body[36] = {};
  body[4] = type;
  body[5] = detail;
  std::memcpy(body + 12, &root, 4);
  const auto x = static_cast<int16_t>(at.x);
  const auto y = static_cast<int16_t>(at.y);
  std::memcpy(body + 24, &x, 2);
  std::memcpy(body + 26, &y, 2);
  iovec part{body, sizeof body};
  const xcb_protocol_request_t request{1, &xtest, 2, 1};  // FakeInput, no reply
  xcb_send_request(c, 0, &part, &request);
}
