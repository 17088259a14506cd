#include "platform/dispatch.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/input.h"
#include "platform/win_app.h"
#include "platform/wnd.h"

namespace pom {

namespace {

struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool hoverCheck;
};

std::mutex g_queueLock;
// Never destroyed: other threads may still post, and windows of static objects purge it, during exit.
std::deque<Posted>& g_queue = *new std::deque<Posted>;
CurrentMessage g_current{WM_NULL, 0, 0};
std::vector<ModalLoop*> g_modal;

void Enqueue(const Posted& item) {
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(item);
  }
  if (HasBackend()) TheBackend().WakeQueue();
}

}  // namespace

LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(w)) return 0;
  if (w->object) return w->object->WindowProc(message, wParam, lParam);
  return DefaultWindowProc(w, message, wParam, lParam);
}

void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) { Enqueue({w, message, wParam, lParam, false}); }

void PostHoverCheck(HWND w) {
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    for (const Posted& p : g_queue) {
      if (p.hoverCheck && p.window == w) return;
    }
  }
  Enqueue({w, WM_NULL, 0, 0, true});
}

bool DispatchOnePosted() {
  Posted item;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (g_queue.empty()) return false;
    item = g_queue.front();
    g_queue.pop_front();
  }
  if (!IsLiveWindow(item.window)) return true;
  if (item.hoverCheck) {
    input::HoverCheck(item.window);
  } else {
    Send(item.window, item.message, item.wParam, item.lParam);
  }
  return true;
}

void PurgePosted(HWND w) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  std::erase_if(g_queue, [w](const Posted& p) { return p.window == w; });
}

LRESULT DefaultWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return PointOnBody(w, p) ? HTCLIENT : HTNOWHERE;
    }
    case WM_CLOSE:
      // A dialog treats its close box like Escape.
      if (w->kind == ControlKind::Dialog) {
        Post(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(FindChild(w, IDCANCEL)));
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (static_cast<int>(wParam) == HTCAPTION) {
        input::BeginDrag(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    default:
      return 0;
  }
}

const CurrentMessage& Current() { return g_current; }

CurrentMessageScope::CurrentMessageScope(UINT message, WPARAM wParam, LPARAM lParam) : m_saved(g_current) {
  g_current = {message, wParam, lParam};
}

CurrentMessageScope::~CurrentMessageScope() { g_current = m_saved; }

void PushModal(ModalLoop* loop) { g_modal.push_back(loop); }

void PopModal(ModalLoop* loop) { std::erase(g_modal, loop); }

HWND DefaultOwner() {
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it) {
    HWND w = (*it)->window;
    if (IsLiveWindow(w) && w->enabled && w->visible) return w;
  }
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

}  // namespace pom
