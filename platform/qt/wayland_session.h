// What start-up finds of a Wayland session when DISPLAY is not set, and tells.
// Provides:
// - the compositor, found by WAYLAND_DISPLAY or by its socket in the runtime folder;
// - the X displays its XWayland listens on: a display is the session's when the process its lock
//   file names is the compositor (which holds its socket's lock) or an XWayland of its own;
// - the one line for the user.
// Leaves out: connecting to any display (a compositor that starts XWayland on demand would start
// it), other users' compositors.
#pragma once

#include <string>
#include <vector>

namespace pom::qt {

// The sockets of the compositors: WAYLAND_DISPLAY's (a name in the runtime folder, or a path),
// else every wayland-* socket in the runtime folder.
std::vector<std::string> WaylandSockets(const char* waylandDisplay, const char* runtimeDir);

// The X displays (":0"), in order, whose socket is in `tmp`/.X11-unix and whose lock file there
// names a live process that holds one of the sockets' locks open, or is XWayland.
std::vector<std::string> XWaylandDisplays(const std::vector<std::string>& sockets, const std::string& tmp = "/tmp");

// The line start-up tells without DISPLAY (the program's name goes before it).
std::string NoDisplayText(bool waylandSession, const std::vector<std::string>& xwaylandDisplays);

}  // namespace pom::qt
