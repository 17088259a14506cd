/*
 * Carries messages to the program's window objects and turns their calls into changes of the
 * window record, which the backend then shows. Send finds the object attached to a record and
 * calls its WindowProc; OnWndMsg looks for a handler in the message maps, and what none takes goes
 * to DefaultWindowProc. The running message is kept in g_current, so that a handler can still ask
 * for the default through Default. DestroyWindowTree takes a window down in a fixed order, and
 * methods called on a dead handle mostly return zero or do nothing.
 */
#include "platform/wnd.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/default_input.h"
#include "platform/message_queue.h"
#include "platform/modal.h"
#include "platform/region.h"
#include "platform/window_core.h"
#include "platform/window_ops.h"

namespace {

// The message whose handler is running, for CWnd::Default.
struct CurrentMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
CurrentMessage g_current{WM_NULL, 0, 0};

// Scopes nest as handlers do: when a handler sends another message, the inner scope puts the outer
// message back on leaving, and a later Default still acts on the right one.
class CurrentMessageScope {
 public:
  CurrentMessageScope(UINT message, WPARAM wParam, LPARAM lParam) : m_saved(g_current) {
    g_current = {message, wParam, lParam};
  }
  ~CurrentMessageScope() { g_current = m_saved; }

 private:
  CurrentMessage m_saved;
};

// The desktop window: a record whose rectangle is the screen's.
HWND__ g_desktopCore;
CWnd g_desktop;

bool IsDesktop(HWND w) { return w == &g_desktopCore; }

}  // namespace

// The record may have gone first, or may belong to another object by now; only a live link to this
// object is cut.
CWnd::~CWnd() {
  if (pom::IsLiveWindow(m_hWnd) && m_hWnd->object == this) m_hWnd->object = nullptr;
}

// Prefers the attached object, else makes one wrapper and hands out the same one each time. The
// record owns the wrapper, so the pointer lasts no longer than the window. A wrapper is not set as
// the record's object, so Send does not route messages through it.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (IsDesktop(hwnd)) return GetDesktopWindow();
  if (!pom::IsLiveWindow(hwnd)) return nullptr;
  if (hwnd->object) return hwnd->object;
  if (!hwnd->wrapper) {
    hwnd->wrapper = std::make_unique<CWnd>();
    hwnd->wrapper->m_hWnd = hwnd;
  }
  return hwnd->wrapper.get();
}

CWnd* CWnd::GetDesktopWindow() {
  g_desktop.m_hWnd = &g_desktopCore;
  return &g_desktop;
}

// Links both ways: the object reaches its record through m_hWnd, and Send reaches the object
// through the record.
void CWnd::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  if (pom::IsLiveWindow(hwnd)) hwnd->object = this;
}

HWND CWnd::Detach() {
  HWND w = m_hWnd;
  if (pom::IsLiveWindow(w) && w->object == this) w->object = nullptr;
  m_hWnd = nullptr;
  return w;
}

// Also TRUE while the window is already being destroyed, when DestroyWindowTree returns at once.
BOOL CWnd::DestroyWindow() {
  if (!pom::IsLiveWindow(m_hWnd)) return FALSE;
  pom::DestroyWindowTree(m_hWnd);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CurrentMessageScope scope(message, wParam, lParam);
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// Searches the object's own map first, then its bases, and stops at the first match, so a derived
// class's entry hides a base's. An entry with a null call ends each table.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const pom::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const pom::MessageEntry* e = map->entries; e->call; ++e) {
      if (e->message != message) continue;
      // A command must match in both halves: wParam 0x00010064 is identifier 100 with code 1.
      if (message == WM_COMMAND && (e->id != LOWORD(wParam) || e->code != HIWORD(wParam))) continue;
      *result = e->call(*this, wParam, lParam);
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!pom::IsLiveWindow(m_hWnd)) return 0;
  return pom::DefaultWindowProc(m_hWnd, message, wParam, lParam);
}

void CWnd::DoDataExchange(CDataExchange*) {}

// g_current belongs to no particular window, so this makes sense only inside a handler of this
// same window.
LRESULT CWnd::Default() { return DefWindowProc(g_current.message, g_current.wParam, g_current.lParam); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return pom::Send(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without the :: the name would find this member instead of the global function.
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (IsDesktop(m_hWnd)) {
    *rect = pom::HasBackend() ? pom::TheBackend().ScreenRect() : RECT{0, 0, 0, 0};
    return;
  }
  if (!pom::IsLiveWindow(m_hWnd)) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  // A copy, since the shift to screen coordinates must not reach the record: left 10 in a dialog
  // at 200 gives 210.
  RECT r = m_hWnd->rect;
  // A control's rectangle is kept in its dialog's client coordinates.
  if (HWND top = m_hWnd->parent) OffsetRect(&r, top->rect.left, top->rect.top);
  *rect = r;
}

// The whole rectangle counts as client area, moved to the origin: 200 to 500 across becomes 0 to
// 300.
void CWnd::GetClientRect(LPRECT rect) const {
  RECT r;
  GetWindowRect(&r);
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

BOOL CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  if (!pom::IsLiveWindow(m_hWnd)) return FALSE;
  pom::MoveWindowTo(m_hWnd, RECT{x, y, x + width, y + height});
  return TRUE;
}

BOOL CWnd::ShowWindow(int command) {
  if (!pom::IsLiveWindow(m_hWnd)) return FALSE;
  // Read before the change, because the caller gets the earlier state. Any command other than
  // SW_HIDE shows the window.
  const BOOL wasVisible = m_hWnd->visible;
  pom::ShowWindowCore(m_hWnd, command != SW_HIDE);
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return pom::IsLiveWindow(m_hWnd) && m_hWnd->visible; }

BOOL CWnd::IsIconic() const {
  return pom::IsLiveWindow(m_hWnd) && !m_hWnd->parent && pom::TheBackend().IsIconic(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!pom::IsLiveWindow(m_hWnd)) return FALSE;
  const BOOL wasDisabled = !m_hWnd->enabled;
  pom::EnableWindowCore(m_hWnd, enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return pom::IsLiveWindow(m_hWnd) && m_hWnd->enabled; }

CWnd* CWnd::SetFocus() {
  if (!pom::IsLiveWindow(m_hWnd)) return nullptr;
  HWND top = pom::TopLevelOf(m_hWnd);
  HWND previous = top->focus;
  // The focus is recorded for controls only; on a top-level window the call changes nothing and
  // just tells which control has it.
  if (top != m_hWnd) {
    top->focus = m_hWnd;
    pom::TheBackend().SyncFocus(m_hWnd);
  }
  return previous ? FromHandle(previous) : nullptr;
}

// Narrower than its name: raises the window without the keyboard focus, which stays where it is.
BOOL CWnd::SetForegroundWindow() {
  if (!pom::IsLiveWindow(m_hWnd)) return FALSE;
  pom::TheBackend().Raise(pom::TopLevelOf(m_hWnd));
  return TRUE;
}

void CWnd::SetWindowText(LPCSTR text) {
  if (!pom::IsLiveWindow(m_hWnd)) return;
  // The record comes first: SyncText is handed only the window, not the text.
  m_hWnd->text = text;
  pom::TheBackend().SyncText(m_hWnd);
}

void CWnd::GetWindowText(CString& text) const { text = pom::IsLiveWindow(m_hWnd) ? m_hWnd->text : CString(); }

CWnd* CWnd::GetDlgItem(int id) const {
  HWND child = pom::FindChild(m_hWnd, id);
  return child ? FromHandle(child) : nullptr;
}

void CWnd::CheckDlgButton(int id, UINT check) {
  HWND child = pom::FindChild(m_hWnd, id);
  if (!child) return;
  child->checked = check == BST_CHECKED;
  pom::TheBackend().SyncCheck(child);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  HWND child = pom::FindChild(m_hWnd, id);
  return child && child->checked ? BST_CHECKED : BST_UNCHECKED;
}

int CWnd::SetWindowRgn(HRGN region, BOOL) {
  if (!pom::IsLiveWindow(m_hWnd) || !pom::AdoptRegion(region, m_hWnd)) return 0;
  pom::TheBackend().SyncRegion(m_hWnd);
  return 1;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC) {
  if (!pom::IsLiveWindow(m_hWnd)) return 0;
  // An identifier set again is listed once but started again with the new interval.
  // DestroyWindowTree stops the timers by this list.
  if (std::find(m_hWnd->timers.begin(), m_hWnd->timers.end(), id) == m_hWnd->timers.end()) {
    m_hWnd->timers.push_back(id);
  }
  pom::TheBackend().StartTimer(m_hWnd, id, elapse);
  return id;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return pom::RunMessageBox(m_hWnd, text, caption ? caption : "", type);
}

void CWnd::WinHelp(DWORD_PTR, UINT) {}

// These base handlers ignore their arguments, as Default passes on the message as it arrived; an
// override cannot alter it by calling the base with other values.
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
UINT CWnd::OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
void CWnd::OnNcRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

BOOL GetCursorPos(LPPOINT point) {
  if (!pom::HasBackend()) return FALSE;
  *point = pom::TheBackend().CursorPos();
  pom::input::NoteCursor(*point);
  return TRUE;
}

// TRUE means only that the handle was not null and the message was handed to the queue, not that
// it was handled.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return FALSE;
  pom::Post(hwnd, message, wParam, lParam);
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return pom::Send(hwnd, message, wParam, lParam);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      if (!pom::HasBackend()) return 0;
      const RECT r = pom::TheBackend().ScreenRect();
      // A difference, as the screen need not start at 0: from 1920 to 3840 is 1920 wide.
      return index == SM_CXSCREEN ? r.right - r.left : r.bottom - r.top;
    }
    default:
      return 0;
  }
}

namespace pom {

LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Timer messages are left out so that a late tick sent through here does not start another round
  // of deliveries.
  if (message != WM_TIMER && HasBackend()) TheBackend().DeliverLateTicks();
  // Tested after the late ticks, whose handlers may have destroyed the window.
  if (!IsLiveWindow(w)) return 0;
  if (w->object) return w->object->WindowProc(message, wParam, lParam);
  return DefaultWindowProc(w, message, wParam, lParam);
}

void DestroyWindowTree(HWND top) {
  if (!IsLiveWindow(top) || top->destroying) return;
  // Set before any message goes out: a handler of WM_DESTROY that destroys the window again
  // returns at the first line.
  top->destroying = true;
  input::CancelDrag(top);
  for (UINT_PTR id : top->timers) TheBackend().StopTimer(top, id);
  top->timers.clear();
  // At WM_DESTROY the backend's window still exists; at WM_NCDESTROY it is gone, but the record is
  // still live.
  Send(top, WM_DESTROY, 0, 0);
  TheBackend().DestroyPeer(top);
  Send(top, WM_NCDESTROY, 0, 0);
  FreeWindowRegion(top);
  // Looked up only now, since the WM_NCDESTROY handler may have deleted the object, whose
  // destructor clears this link.
  if (top->object) top->object->m_hWnd = nullptr;
  for (HWND c : top->children) {
    if (c->wrapper) c->wrapper->m_hWnd = nullptr;
  }
  FreeWindowTree(top);
}

void FreeWindowTree(HWND top) {
  for (HWND c : top->children) {
    // Unregistered before the delete, so that the list never holds a freed record.
    UnregisterWindow(c);
    delete c;
  }
  top->children.clear();
  UnregisterWindow(top);
  delete top;
}

}  // namespace pom
