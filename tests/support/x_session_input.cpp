// The user's side of a session: xdotool on its display, the menus opened by right clicks and
// chosen from by keys, and the keyboard grab and input focus those keys wait for.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tests/support/retries.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

using namespace std::chrono_literals;

namespace {

// The window a role names, as the steps' counts say it.
std::string RoleName(const std::string& role) {
  if (role == kCreature) return "the creature";
  if (role == kVersion) return "the version dialog";
  if (role == kSettings) return "the settings dialog";
  return role;
}

}  // namespace

void XSession::XDoTool(const std::string& arguments) {
  const std::string command = "DISPLAY=" + m_display + " xdotool " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool failed: " + arguments);
}

std::string XSession::MouseMoveToCentreOf(const XWindowInfo& w, int dy) {
  return "mousemove --window " + std::to_string(w.id) + " " + std::to_string((w.rect.right - w.rect.left) / 2) + " " +
         std::to_string((w.rect.bottom - w.rect.top) / 2 + dy);
}

bool XSession::OpenMenuBy(const std::function<std::optional<XWindowInfo>()>& target, const std::string& what) {
  return Retry("a right click opens the menu of " + what, 5, [&](int) {
    const auto w = target();
    if (!w) return Attempt::kGiveUp;
    WatchKeyboardGrab();
    XDoTool(MouseMoveToCentreOf(*w) + " click 3");
    if (!WaitUntil([this] { return !Popups().empty(); }, 2s)) return Attempt::kMiss;
    // Without a grab seen, the keys that follow are re-sent where their effect does not come.
    CountStep("the menu of " + what + " takes the keyboard", WaitForKeyboardGrab(2s));
    return Attempt::kHit;
  });
}

bool XSession::OpenMenuOf(const std::string& role) {
  return OpenMenuBy([&] { return FindRole(role); }, RoleName(role));
}

bool XSession::OpenMenuOfIcon() {
  return OpenMenuBy([&] { return TrayIcon(); }, "the notification-area icon");
}

bool XSession::ChooseFromMenu(const std::function<bool()>& openMenu, const std::string& key,
                              const std::string& dialogRole) {
  bool keyboard = false;
  const bool shown = Retry("key " + key + " in the menu shows " + RoleName(dialogRole), 3, [&](int) {
    if (!openMenu()) return Attempt::kGiveUp;
    XDoTool("key " + key);
    if (const auto dialog = WaitForRole(dialogRole, 3s)) {
      keyboard = WaitForKeyboardIn(dialog->id, 5s);
      return Attempt::kHit;
    }
    if (!Popups().empty()) XDoTool("key Escape");
    WaitUntil([this] { return Popups().empty(); }, 2s);
    return Attempt::kMiss;
  });
  if (shown && !keyboard) std::cerr << RoleName(dialogRole) << " did not get the keyboard\n";
  return shown && keyboard;
}

bool XSession::ChooseFromMenuOf(const std::string& role, const std::string& key, const std::string& dialogRole) {
  return ChooseFromMenu([&] { return OpenMenuOf(role); }, key, dialogRole);
}

bool XSession::ChooseFromTheOpenMenu(const std::string& key) {
  WaitForKeyboardGrab(2s);
  return RetryUntil("key " + key + " closes the open menu", 3, [&] {
    XDoTool("key " + key);
    return WaitUntil([this] { return !ProgramRunning() || Popups().empty(); }, 3s);
  });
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
          auto tree = pom::qt::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr));
          if (!tree) return false;
          w = tree->parent;
        }
        return false;
      },
      timeout);
}
