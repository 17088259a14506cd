// The floor a swaying tick is measured against: the same work and nothing else, in a program that
// links libxcb alone. A 57x57 window cut to an ellipse (one band a row, as the creature's region
// is sent) at the screen's centre, swaying 30 pixels either way over 50 ticks; every 10 ms (an
// absolute sleep) one raise, one pointer query (a round trip) and one move.
//   shaped_floor        the tick with the pointer moving: the creature asks where it is
//   shaped_floor still  the tick with the pointer at rest: no query
//   shaped_floor under  the same, its restack sending it below rather than above, so that beside
//                       the creature on one server the two do not take turns at the top
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ellipse_shape.h"
#include "bench/sleep_until.h"
#include "platform/x/x_reply.h"

namespace {

constexpr int kSide = 57;

}  // namespace

int main(int argc, char** argv) {
  const bool under = argc == 2 && std::strcmp(argv[1], "under") == 0;
  const bool query = !(argc == 2 && (std::strcmp(argv[1], "still") == 0 || under));
  if (argc > 2 || (argc == 2 && query)) {
    std::fputs("usage: shaped_floor [still|under]\n", stderr);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("shaped_floor: no X display\n", stderr);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const int restX = (screen->width_in_pixels - kSide) / 2, restY = (screen->height_in_pixels - kSide) / 2;
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(restX), static_cast<int16_t>(restY),
                    kSide, kSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  // Named, so that the bench finds it among the server's windows.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 12, "shaped_floor");
  CutToEllipse(c, w, kSide);
  xcb_map_window(c, w);
  xcb_flush(c);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int t = 1;; ++t) {
    SleepUntilNext(&next);
    // Nothing it selected arrives while the pointer stays off it; what a query read comes here.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c)) free(e);
    if (xcb_connection_has_error(c)) return 1;
    const uint32_t restack = under ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &restack);
    if (query) {
      if (!pom::x::Take(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr))) return 1;
    }
    const int dx = static_cast<int>(30.0 * std::cos(2 * 3.1415926535 * (t % 50) / 50));
    const uint32_t at[] = {static_cast<uint32_t>(restX + dx), static_cast<uint32_t>(restY)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
  }
}
