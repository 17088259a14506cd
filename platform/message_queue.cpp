/*
 * Keeps posted messages and hover checks in one first-in, first-out queue behind a mutex, and
 * wakes the backend after each addition. Without a backend, items wait until TakePosted is called.
 */
#include "platform/message_queue.h"

#include <deque>
#include <mutex>

#include "platform/backend.h"
#include "platform/constants.h"

namespace pom {

namespace {

std::mutex g_queueLock;
// Never destroyed: other threads may still post, and windows of static objects purge it, during exit.
std::deque<PostedMessage>& g_queue = *new std::deque<PostedMessage>;

void Enqueue(const PostedMessage& item) {
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(item);
  }
  // Called after the lock is released, since a backend that took items at once would block on the
  // same mutex.
  if (HasBackend()) TheBackend().WakeQueue();
}

}  // namespace

void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) { Enqueue({w, message, wParam, lParam, false}); }

void PostHoverCheck(HWND w) {
  {
    // This scope drops the lock before Enqueue takes it again; std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_queueLock);
    for (const PostedMessage& p : g_queue) {
      if (p.hoverCheck && p.window == w) return;
    }
  }
  Enqueue({w, WM_NULL, 0, 0, true});
}

bool TakePosted(PostedMessage* item) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  if (g_queue.empty()) return false;
  *item = g_queue.front();
  g_queue.pop_front();
  return true;
}

void PurgePosted(HWND w) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  std::erase_if(g_queue, [w](const PostedMessage& p) { return p.window == w; });
}

}  // namespace pom
