// The session's monitors, made with RandR on the X server (Xvfb keeps them only with -noreset):
// each named, one of them primary. The server has one output: the primary monitor takes it,
// since window managers built on GTK see only monitors that have one.
#include <cstdlib>
#include <stdexcept>

#include "tests/support/x_session.h"

namespace {

// Millimetres at 96 pixels an inch, which xrandr wants beside the pixels.
int Millimetres(int pixels) { return pixels * 254 / 960; }

}  // namespace

void XSession::XRandr(const std::string& arguments) {
  const std::string command = "DISPLAY=" + m_display + " xrandr " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xrandr failed: " + arguments);
}

void XSession::SetMonitor(const XMonitor& m) {
  const int width = m.rect.right - m.rect.left;
  const int height = m.rect.bottom - m.rect.top;
  const std::string geometry = std::to_string(width) + "/" + std::to_string(Millimetres(width)) + "x" +
                               std::to_string(height) + "/" + std::to_string(Millimetres(height)) + "+" +
                               std::to_string(m.rect.left) + "+" + std::to_string(m.rect.top);
  XRandr("--setmonitor '" + std::string(m.primary ? "*" : "") + m.name + "' " + geometry + " " +
         (m.primary ? "screen" : "none"));
}

void XSession::RemoveMonitor(const std::string& name) { XRandr("--delmonitor '" + name + "'"); }

void XSession::ResizeScreen(int width, int height) {
  // The output takes a mode of the new size, which the server is told of first.
  const std::string mode = std::to_string(width) + "x" + std::to_string(height);
  XRandr("--newmode " + mode + " 0 " + std::to_string(width) + " 0 0 0 " + std::to_string(height) + " 0 0 0");
  XRandr("--addmode screen " + mode);
  XRandr("--output screen --mode " + mode + " --fb " + mode);
}
