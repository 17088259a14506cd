// The user's side of a session: xdotool on its display, the menus opened by right clicks and
// chosen from by keys, and the keyboard grab and input focus those keys wait for.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tests/support/x_session.h"

using namespace std::chrono_literals;

void XSession::XDoTool(const std::string& arguments) {
  const std::string command = "DISPLAY=" + m_display + " xdotool " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool failed: " + arguments);
}

std::string XSession::MouseMoveToCentreOf(const XWindowInfo& w, int dy) {
  return "mousemove --window " + std::to_string(w.id) + " " + std::to_string((w.rect.right - w.rect.left) / 2) + " " +
         std::to_string((w.rect.bottom - w.rect.top) / 2 + dy);
}

bool XSession::OpenMenuBy(const std::function<std::optional<XWindowInfo>()>& target, const std::string& what) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto w = target();
    if (!w) return false;
    WatchKeyboardGrab();
    XDoTool(MouseMoveToCentreOf(*w) + " click 3");
    if (WaitUntil([this] { return !Popups().empty(); }, 2s)) {
      // Without a grab seen, the keys that follow are re-sent where their effect does not come.
      if (!WaitForKeyboardGrab(2s)) std::cerr << "no keyboard grab seen for the menu of " << what << "\n";
      return true;
    }
    // Said on the test's output, so a failure shows which step was missed.
    std::cerr << "no menu after right click " << attempt + 1 << " on " << what << "\n";
  }
  return false;
}

bool XSession::OpenMenuOf(const std::string& role) {
  return OpenMenuBy([&] { return FindRole(role); }, role);
}

bool XSession::OpenMenuOfIcon() {
  return OpenMenuBy([&] { return TrayIcon(); }, "the notification-area icon");
}

bool XSession::ChooseFromMenu(const std::function<bool()>& openMenu, const std::string& key,
                              const std::string& dialogRole) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!openMenu()) return false;
    XDoTool("key " + key);
    if (const auto dialog = WaitForRole(dialogRole, 3s)) {
      if (WaitForKeyboardIn(dialog->id, 5s)) return true;
      std::cerr << dialogRole << " did not get the keyboard\n";
      return false;
    }
    std::cerr << "no " << dialogRole << " after key " << key << " in the menu, try " << attempt + 1 << "\n";
    if (!Popups().empty()) XDoTool("key Escape");
    WaitUntil([this] { return Popups().empty(); }, 2s);
  }
  return false;
}

bool XSession::ChooseFromMenuOf(const std::string& role, const std::string& key, const std::string& dialogRole) {
  return ChooseFromMenu([&] { return OpenMenuOf(role); }, key, dialogRole);
}

bool XSession::ChooseFromTheOpenMenu(const std::string& key) {
  WaitForKeyboardGrab(2s);
  for (int attempt = 0; attempt < 3; ++attempt) {
    XDoTool("key " + key);
    if (WaitUntil([this] { return !ProgramRunning() || Popups().empty(); }, 3s)) return true;
    std::cerr << "the menu stayed open after key " << key << ", try " << attempt + 1 << "\n";
  }
  return false;
}

std::optional<int> XSession::ChooseExitFromTheOpenMenu() {
  ChooseFromTheOpenMenu("x");
  return WaitForExit(10s);
}

void XSession::WatchKeyboardGrab() {
  ReadEvents();
  m_keyboardGrabbed = false;
  // A grab moves the focus away from the focused window (or, with the focus on the pointer's
  // window or none, from the root), which tells every client that selected its focus events.
  std::vector<xcb_window_t> windows = {m_root};
  const xcb_window_t focus = InputFocus();
  if (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT) windows.push_back(focus);
  for (const XWindowInfo& w : Windows()) windows.push_back(w.id);
  const uint32_t mask[] = {XCB_EVENT_MASK_FOCUS_CHANGE};
  for (const xcb_window_t w : windows) xcb_change_window_attributes(m_connection, w, XCB_CW_EVENT_MASK, mask);
  // The selection is in place once the server has answered a request sent after it.
  InputFocus();
}

void XSession::ReadEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
      const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
      if (focus->mode == XCB_NOTIFY_MODE_GRAB) m_keyboardGrabbed = true;
      if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) m_keyboardGrabbed = false;
    }
    free(event);
  }
}

bool XSession::WaitForKeyboardGrab(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [this] {
        ReadEvents();
        return m_keyboardGrabbed;
      },
      timeout);
}

bool XSession::WaitForKeyboardIn(xcb_window_t window, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        for (xcb_window_t w = InputFocus(); w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != m_root;) {
          if (w == window) return true;
          auto tree =
              pom::qt::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr));
          if (!tree) return false;
          w = tree->parent;
        }
        return false;
      },
      timeout);
}
