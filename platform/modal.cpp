/*
 * Keeps the nested modal loops on a stack of bare pointers, so a loop must be popped before it is
 * destroyed. The stack's order tells which window should own a box and which loop is outermost.
 * OwnerDisabler spans one run.
 */
#include "platform/modal.h"

#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/constants.h"
#include "platform/window_core.h"
#include "platform/window_ops.h"

namespace pom {

namespace {

std::vector<ModalLoop*> g_modal;

}  // namespace

void PushModal(ModalLoop* loop) { g_modal.push_back(loop); }

void PopModal(ModalLoop* loop) { std::erase(g_modal, loop); }

void EndRunsInside(ModalLoop* loop) {
  if (g_modal.empty() || g_modal.front() != loop || !HasBackend()) return;
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it) {
    // The flag goes up before the exit call, so a loop that is not waiting yet stops on the flag.
    if ((*it)->ended) continue;
    (*it)->ended = true;
    TheBackend().ExitModalLoop(**it);
  }
  TheBackend().DismissMenusAndBoxes();
}

HWND DefaultOwner(HWND mainWindow) {
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it) {
    HWND w = (*it)->window;
    if (IsLiveWindow(w) && w->enabled) return w;
  }
  return mainWindow;
}

OwnerDisabler::OwnerDisabler(HWND owner) {
  // An owner that an outer run already disabled is not recorded, so it stays disabled when this
  // run ends.
  if (IsLiveWindow(owner) && owner->enabled) {
    m_owner = owner;
    EnableWindowCore(owner, false);
  }
}

OwnerDisabler::~OwnerDisabler() { Release(); }

void OwnerDisabler::Release() {
  if (m_owner && IsLiveWindow(m_owner)) EnableWindowCore(m_owner, true);
  m_owner = nullptr;
}

int RunMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!HasBackend()) return IDOK;
  OwnerDisabler disabler(owner);
  return TheBackend().MessageBox(owner, CString(text), CString(caption), type);
}

}  // namespace pom
