// What a desktop pays for any managed window that moves every 10 ms, for the creature's figure to be
// read against: a 57x57 window with a taskbar entry (named, with a class, no decorations), swaying
// 30 pixels either way over 50 ticks with one move a tick (an absolute sleep), and nothing else.
// The window manager must move its frame and tell the window where it is now; every program that
// watches the window (a taskbar, a pager) hears of it too. It tells the window manager what the
// creature's window tells, through the same code (x_window_hints). Words name what is added:
//   shaped      cut to an ellipse (one band a row, as the creature's region is sent)
//   above       in the window manager's keep-above state
//   skip-pager  left out of pagers
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ellipse_shape.h"
#include "bench/sleep_until.h"
#include "platform/x/x_atoms.h"
#include "platform/x/x_window_hints.h"

namespace {

constexpr int kSide = 57;

}  // namespace

int main(int argc, char** argv) {
  bool shaped = false, above = false, skipPager = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "shaped") == 0) {
      shaped = true;
    } else if (std::strcmp(argv[i], "above") == 0) {
      above = true;
    } else if (std::strcmp(argv[i], "skip-pager") == 0) {
      skipPager = true;
    } else {
      std::fputs("usage: managed_floor [shaped] [above] [skip-pager]\n", stderr);
      return 2;
    }
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("managed_floor: no X display\n", stderr);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const int restX = (screen->width_in_pixels - kSide) / 2, restY = (screen->height_in_pixels - kSide) / 2;
  // The manager's reports of the moves come back, as they do to the creature.
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(restX), static_cast<int16_t>(restY),
                    kSide, kSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  auto set = [c, w](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
  };
  pom::x::XAtoms atoms(c);
  // Named, so that the bench finds it among the server's windows and a taskbar lists it.
  const std::string name = "managed_floor";
  set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<uint32_t>(name.size()), name.data());
  set(atoms("_NET_WM_NAME"), atoms("UTF8_STRING"), 8, static_cast<uint32_t>(name.size()), name.data());
  const std::string wmClass = name + '\0' + name + '\0';
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(wmClass.size()), wmClass.data());
  // A normal window without decorations, never handed the keyboard, at its own place with a fixed
  // size: as the creature's.
  pom::x::SetWindowKind(c, atoms, w, POINT{restX, restY}, kSide, kSide);
  if (above) pom::x::HoldOnTop(c, atoms, w);
  if (skipPager) pom::x::SkipPager(c, atoms, w);
  if (shaped) CutToEllipse(c, w, kSide);
  xcb_map_window(c, w);
  xcb_flush(c);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  int lastDx = 30;
  for (int t = 1;; ++t) {
    SleepUntilNext(&next);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
    if (xcb_connection_has_error(c)) return 1;
    // As the creature, it asks for no move where it stays.
    const int dx = static_cast<int>(30.0 * std::cos(2 * 3.1415926535 * (t % 50) / 50));
    if (dx == lastDx) continue;
    lastDx = dx;
    const uint32_t at[] = {static_cast<uint32_t>(restX + dx), static_cast<uint32_t>(restY)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
  }
}
