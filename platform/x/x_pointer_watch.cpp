#include "platform/x/x_pointer_watch.h"

#include <xcb/xinput.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>

#include "platform/x/x_reply.h"

namespace pom::x {

namespace {

constexpr std::int64_t kLongestKeptMs = 1000;
// Answers in a row at one place before motion is watched for rather than asked about.
constexpr int kRestingAnswers = 3;
// libxcb reads into a buffer of 4 KiB; a read that brought half as much may not have been all.
constexpr std::size_t kRefillBytes = 2048;

std::int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Raw events are generic events, longer than the core's 32 bytes by their length field.
std::size_t EventSize(const xcb_generic_event_t* e) {
  if ((e->response_type & 0x7f) != XCB_GE_GENERIC) return 32;
  return 32 + 4 * static_cast<std::size_t>(reinterpret_cast<const xcb_ge_generic_event_t*>(e)->length);
}

}  // namespace

XPointerWatch::XPointerWatch(xcb_window_t root, XEventLoop& loop) : m_root(root), m_loop(loop) {}

XPointerWatch::~XPointerWatch() { Disconnect(); }

void XPointerWatch::Disconnect() {
  if (!m_raw) return;
  // This may run inside the descriptor's own handler.
  m_loop.Unwatch(xcb_get_file_descriptor(m_raw));
  xcb_disconnect(m_raw);
  m_raw = nullptr;
}

void XPointerWatch::Ready(void* watch) { static_cast<XPointerWatch*>(watch)->Read(true); }

bool XPointerWatch::Connect() {
  if (m_raw) return true;
  if (m_failed) return false;
  m_raw = xcb_connect(nullptr, nullptr);
  const xcb_query_extension_reply_t* extension =
      xcb_connection_has_error(m_raw) ? nullptr : xcb_get_extension_data(m_raw, &xcb_input_id);
  bool usable = extension && extension->present;
  if (usable) {
    // Raw events reach a client on the root window whatever grabs are active from 2.1 on.
    auto version = Take(xcb_input_xi_query_version_reply(m_raw, xcb_input_xi_query_version(m_raw, 2, 2), nullptr));
    usable = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
  }
  if (!usable) {
    xcb_disconnect(m_raw);
    m_raw = nullptr;
    m_failed = true;
    return false;
  }
  // Served first, so that a tick in the same wake-up finds the motion already read.
  m_loop.Watch(xcb_get_file_descriptor(m_raw), &Ready, this, true);
  return true;
}

bool XPointerWatch::Listen(bool on) {
  if (on == m_listening) return true;
  if (on && !Connect()) return false;
  if (!m_raw) return false;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.bits = on ? XCB_INPUT_XI_EVENT_MASK_RAW_MOTION : 0;
  if (on) {
    // Waited for: motion after the server has taken the request comes as events, so an answer
    // asked for from now on can be kept until one comes.
    const bool refused =
        Take(xcb_request_check(m_raw, xcb_input_xi_select_events_checked(m_raw, m_root, 1, &mask.head))) != nullptr;
    // Events of an earlier watch, read with the answer, are no news.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(m_raw)) std::free(e);
    if (refused || xcb_connection_has_error(m_raw)) return false;
    // The answer in hand may be older than the request: one more question after it.
    m_known = false;
  } else {
    // What was on its way is read as it comes and dropped.
    xcb_input_xi_select_events(m_raw, m_root, 1, &mask.head);
    xcb_flush(m_raw);
  }
  m_listening = on;
  return true;
}

void XPointerWatch::Watch(bool on) {
  if (on == m_watching) return;
  m_watching = on;
  // Motion while nobody watched went unseen.
  m_known = false;
  m_same = 0;
  m_answered = false;
  if (!on) Listen(false);
}

void XPointerWatch::Read(bool socket) {
  if (!m_raw) return;
  bool moved = false;
  // After the first event the rest of that read is in libxcb's queue. Only a read that came near
  // libxcb's buffer may have left more behind (a flood of motion), so that one is followed by
  // another, until the server holds nothing back.
  std::size_t bytes = 0;
  do {
    bytes = 0;
    for (xcb_generic_event_t* e = socket ? xcb_poll_for_event(m_raw) : xcb_poll_for_queued_event(m_raw); e;
         e = xcb_poll_for_queued_event(m_raw)) {
      moved = true;
      bytes += EventSize(e);
      std::free(e);
    }
  } while (socket && bytes >= kRefillBytes);
  if (xcb_connection_has_error(m_raw)) {
    Disconnect();
    m_failed = true;
    m_listening = false;
    return;
  }
  // What comes after the watch ended was on its way before: no news.
  if (moved && m_listening) {
    // Moving: asked every tick from now on, until it rests again.
    m_known = false;
    m_same = 0;
    Listen(false);
  }
}

bool XPointerWatch::Known(int* x, int* y) {
  if (!m_watching || !m_listening) return false;
  // The socket is read when it wakes a loop; what a reply's wait queued is read here.
  Read(false);
  if (!m_listening || !m_known || NowMs() - m_learntAt > kLongestKeptMs) return false;
  *x = m_x;
  *y = m_y;
  return true;
}

void XPointerWatch::Learn(int x, int y) {
  m_x = x;
  m_y = y;
  m_known = true;
  m_learntAt = NowMs();
}

void XPointerWatch::Answered(int x, int y) {
  m_same = m_answered && x == m_answerX && y == m_answerY ? m_same + 1 : 0;
  m_answered = true;
  m_answerX = x;
  m_answerY = y;
  Learn(x, y);
  if (m_watching && !m_listening && m_same >= kRestingAnswers) Listen(true);
}

}  // namespace pom::x
