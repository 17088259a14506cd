// Whether the X server is XWayland by what the server itself tells: the names of its RandR
// outputs. Provides: the answer for a server without the XWAYLAND extension (XWayland before
// 23.1). Leaves out: the extension itself and the environment, which the caller asks.
#pragma once

#include <xcb/xcb.h>

namespace pom::x {

// XWayland names its outputs XWAYLAND0, XWAYLAND1, … on every release.
bool HasXWaylandOutputs(xcb_connection_t* c, xcb_window_t root);

}  // namespace pom::x
