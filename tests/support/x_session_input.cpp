// The user's side of a session: xdotool on its display, clicks that land on a moving window, the
// menus opened by right clicks and chosen from by keys, and the keyboard grab and input focus
// those keys wait for.
#include <signal.h>
#include <sys/syscall.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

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

POINT XSession::CentreOf(const XWindowInfo& w) {
  return POINT{(w.rect.right - w.rect.left) / 2, (w.rect.bottom - w.rect.top) / 2};
}

xcb_window_t XSession::Marker() {
  if (m_marker == XCB_NONE) {
    m_marker = xcb_generate_id(m_connection);
    const uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(m_connection, 0, m_marker, m_root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
    m_markerX = -10;
  }
  return m_marker;
}

void XSession::CatchUpWithTheWindowManager() {
  if (m_windowManager <= 0 || !m_markerAnswered) return;
  Marker();
  // The manager takes the requests it is sent in order: once it has moved the marker, it has
  // done every move the program asked for before.
  const int wanted = m_markerX == -10 ? -11 : -10;
  const uint32_t x[] = {static_cast<uint32_t>(wanted)};
  xcb_configure_window(m_connection, m_marker, XCB_CONFIG_WINDOW_X, x);
  xcb_flush(m_connection);
  if (!WaitUntil(
          [&] {
            ReadEvents();
            return m_markerX == wanted;
          },
          5s)) {
    // A manager that leaves unmapped windows where they are is never waited for again.
    std::cerr << "the window manager did not move an unmapped window: clicks do not wait for it\n";
    m_markerAnswered = false;
  }
}

bool XSession::OnTopAt(xcb_window_t window, POINT at) {
  auto onScreen = pom::x::Take(xcb_translate_coordinates_reply(
      m_connection,
      xcb_translate_coordinates(m_connection, window, m_root, static_cast<int16_t>(at.x), static_cast<int16_t>(at.y)),
      nullptr));
  if (!onScreen) return false;
  // The root's child there, the highest in the stacking that takes input at that point.
  auto there = pom::x::Take(xcb_translate_coordinates_reply(
      m_connection, xcb_translate_coordinates(m_connection, m_root, m_root, onScreen->dst_x, onScreen->dst_y),
      nullptr));
  if (!there) return false;
  xcb_window_t top = window;
  for (;;) {
    auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, top), nullptr));
    if (!tree || tree->parent == m_root || tree->parent == XCB_NONE) break;
    top = tree->parent;
  }
  return there->child == top;
}

bool XSession::ShownAsDrawn(xcb_window_t window, POINT at) {
  // XWayland's root holds no picture of what the compositor shows.
  if (m_xwayland) return true;
  // A few pixels around the point, the window's own and the screen's where the server has the
  // window, under a grab so that it does not move in between; the same unless a compositing
  // manager shows it otherwise (fading it in) or something lies over it.
  const RECT patch{std::max<LONG>(at.x - 2, 0), std::max<LONG>(at.y - 2, 0), at.x + 2, at.y + 2};
  xcb_grab_server(m_connection);
  auto onScreen = pom::x::Take(xcb_translate_coordinates_reply(
      m_connection,
      xcb_translate_coordinates(m_connection, window, m_root, static_cast<int16_t>(patch.left),
                                static_cast<int16_t>(patch.top)),
      nullptr));
  std::string own = Pixels(window, patch);
  std::string screen;
  if (onScreen) {
    screen = Pixels(m_root, RECT{onScreen->dst_x, onScreen->dst_y, onScreen->dst_x + (patch.right - patch.left),
                                 onScreen->dst_y + (patch.bottom - patch.top)});
  }
  xcb_ungrab_server(m_connection);
  xcb_flush(m_connection);
  return !own.empty() && own == screen;
}

namespace {

// The process's state letter from /proc ('T' stopped, 'Z' ended...), 'X' when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(") ");
  return close == std::string::npos || close + 2 >= text.size() ? 'X' : text[close + 2];
}

// Whether the stopped process's main thread was waiting in its loop's poll, its work done.
bool StoppedWhileWaiting(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
  for (const long waiting : {
#ifdef SYS_poll
           static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
           static_cast<long>(SYS_select),
#endif
#ifdef SYS_epoll_wait
           static_cast<long>(SYS_epoll_wait),
#endif
           static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6), static_cast<long>(SYS_epoll_pwait)}) {
    if (number == waiting) return true;
  }
  return false;
}

// Whether a thread of the process waits in a read: a stop would interrupt a read on a share that
// stalls (FUSE passes the signal on to its server), and the program would see the read fail.
bool SomeThreadReads(pid_t pid) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream file(task.path() / "syscall");
    long number = -1;
    if (!(file >> number)) continue;
    for (const long reading : {static_cast<long>(SYS_read), static_cast<long>(SYS_pread64),
                               static_cast<long>(SYS_readv), static_cast<long>(SYS_preadv)}) {
      if (number == reading) return true;
    }
  }
  return false;
}

}  // namespace

bool XSession::HoldTheProgram() {
  // Then the click goes under the grab of the server alone.
  if (m_program <= 0 || SomeThreadReads(m_program)) return false;
  // Stopped in the middle of a tick, it may have set its new place and not yet asked for it:
  // stopped again until it is caught waiting, a few times at most.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (m_program <= 0 || kill(m_program, SIGSTOP) != 0) return false;
    char state = '?';
    WaitUntil(
        [&] {
          state = ProcessState(m_program);
          return state == 'T' || state == 'Z' || state == 'X';
        },
        2s);
    if (state != 'T') return false;
    if (StoppedWhileWaiting(m_program)) return true;
    kill(m_program, SIGCONT);
    std::this_thread::sleep_for(1ms);
  }
  return kill(m_program, SIGSTOP) == 0;
}

void XSession::PutPointerAndSend(xcb_window_t window, POINT at, int button, bool press, bool release) {
  // Asked for before the grab, so that nothing inside it waits for an answer.
  xcb_get_extension_data(m_connection, &xcb_test_id);
  // A window that is to come above another (the creature over a window just activated) is
  // clicked once it is there, and a window just mapped once the screen shows it as it is drawn:
  // muffin eats the clicks on a window it is still fading in. One that stays under or unshown is
  // clicked all the same, and the click counts.
  if (window != m_root) WaitUntil([&] { return OnTopAt(window, at) && ShownAsDrawn(window, at); }, 5s);
  // The program hit-tests against the place it last asked for, which a window manager that lags
  // behind its moves shows only later: the program is held still, as a busy machine may hold it,
  // until the manager has caught up, so that the place the button goes to is the program's too.
  const bool held = HoldTheProgram();
  // The requests it sent before it stopped are taken by the server in the next turns of its loop,
  // in which it also answers two questions of ours.
  InputFocus();
  InputFocus();
  CatchUpWithTheWindowManager();
  // One batch: while the grab holds, the server takes this connection's requests alone, so the
  // warp goes to the window's place as it is then, and the button where the warp put the pointer.
  xcb_grab_server(m_connection);
  xcb_warp_pointer(m_connection, XCB_NONE, window, 0, 0, 0, 0, static_cast<int16_t>(at.x), static_cast<int16_t>(at.y));
  const auto detail = static_cast<uint8_t>(button);
  if (press) xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  if (release) xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_ungrab_server(m_connection);
  // Done once a later request is answered.
  InputFocus();
  if (!held) return;
  // A manager that takes the button first (for its click to focus) hands it on in its own time;
  // once it has, the program finds the pointer's move and the button together.
  CatchUpWithTheWindowManager();
  kill(m_program, SIGCONT);
}

void XSession::PressInWindow(xcb_window_t window, POINT at, int button) {
  PutPointerAndSend(window, at, button, true, false);
}

void XSession::PointInWindow(xcb_window_t window, POINT at) { PutPointerAndSend(window, at, 0, false, false); }

void XSession::ClickInWindow(xcb_window_t window, POINT at, int button) {
  PutPointerAndSend(window, at, button, true, true);
}

void XSession::ClickAt(POINT at, int button) { ClickInWindow(m_root, at, button); }

void XSession::ApartFromTheLastIconClick() {
  // The double-click time of Qt and of GTK where no settings daemon changes it, and a margin.
  constexpr auto kApart = 400ms + 100ms;
  std::this_thread::sleep_until(m_lastIconClick + kApart);
}

void XSession::ClickTrayIcon(const XWindowInfo& icon, int button) {
  ApartFromTheLastIconClick();
  ClickInWindow(icon.id, CentreOf(icon), button);
  m_lastIconClick = std::chrono::steady_clock::now();
}

void XSession::ClickTrayIconAt(POINT at, int button) {
  ApartFromTheLastIconClick();
  ClickAt(at, button);
  m_lastIconClick = std::chrono::steady_clock::now();
}

bool XSession::OpenMenuBy(const std::function<std::optional<XWindowInfo>()>& target, const std::string& what,
                          bool icon) {
  return Retry("a right click opens the menu of " + what, 5, [&](int) {
    const auto w = target();
    if (!w) return Attempt::kGiveUp;
    WatchKeyboardGrab();
    if (icon) {
      ClickTrayIcon(*w, 3);
    } else {
      ClickInWindow(w->id, CentreOf(*w), 3);
    }
    // Bounds for a fault, not for a busy machine: the click has landed.
    if (!WaitUntil([this] { return !Popups().empty(); }, 10s)) return Attempt::kMiss;
    // Without a grab seen, the keys that follow are re-sent where their effect does not come.
    CountStep("the menu of " + what + " takes the keyboard", WaitForKeyboardGrab(5s));
    return Attempt::kHit;
  });
}

bool XSession::OpenMenuOf(const std::string& role) {
  return OpenMenuBy([&] { return role == kCreature ? CreatureInPlace() : FindRole(role); }, RoleName(role), false);
}

bool XSession::OpenMenuOfIcon() {
  return OpenMenuBy([&] { return TrayIcon(); }, "the notification-area icon", true);
}

bool XSession::ChooseFromMenu(const std::function<bool()>& openMenu, const std::string& key,
                              const std::string& dialogRole) {
  bool keyboard = false;
  const bool shown = Retry("key " + key + " in the menu shows " + RoleName(dialogRole), 3, [&](int) {
    if (!openMenu()) return Attempt::kGiveUp;
    XDoTool("key " + key);
    if (const auto dialog = WaitForRole(dialogRole, 10s)) {
      keyboard = WaitForKeyboardIn(dialog->id, 10s);
      return Attempt::kHit;
    }
    if (!Popups().empty()) XDoTool("key Escape");
    WaitUntil([this] { return Popups().empty(); }, 5s);
    return Attempt::kMiss;
  });
  if (shown && !keyboard) std::cerr << RoleName(dialogRole) << " did not get the keyboard\n";
  return shown && keyboard;
}

bool XSession::ChooseFromMenuOf(const std::string& role, const std::string& key, const std::string& dialogRole) {
  return ChooseFromMenu([&] { return OpenMenuOf(role); }, key, dialogRole);
}

bool XSession::ChooseFromTheOpenMenu(const std::string& key) {
  WaitForKeyboardGrab(5s);
  return RetryUntil("key " + key + " closes the open menu", 3, [&] {
    XDoTool("key " + key);
    return WaitUntil([this] { return !ProgramRunning() || Popups().empty(); }, 10s);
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
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (configure->window == m_marker) m_markerX = configure->x;
    }
    free(event);
  }
}

bool XSession::KeyboardGrabbedByAnother() {
  // The server says a grab is held before it looks at the window, which, never mapped, it would
  // refuse: the question takes nothing from the program that may be about to grab it.
  auto reply = pom::x::Take(xcb_grab_keyboard_reply(
      m_connection,
      xcb_grab_keyboard(m_connection, 0, Marker(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr));
  if (!reply) return false;
  if (reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
  return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool XSession::WaitForKeyboardGrab(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [this] {
        ReadEvents();
        // Focus events tell a grab that came and went; where the focus was on no window (as sway
        // leaves it on XWayland) a grab sends none, but is held.
        return m_keyboardGrabbed || KeyboardGrabbedByAnother();
      },
      timeout);
}

bool XSession::WaitForKeyboardIn(xcb_window_t window, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        for (xcb_window_t w = InputFocus(); w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != m_root;) {
          if (w == window) return true;
          auto tree = pom::x::Take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr));
          if (!tree) return false;
          w = tree->parent;
        }
        return false;
      },
      timeout);
}
