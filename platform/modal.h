// Nested modal runs: the stack of open loops, the owner a box takes when none is given, the
// owner's input shut off for the length of a run, the end of the outermost run, which ends the
// runs inside it, and the message box's run.
#pragma once

#include "platform/types.h"

namespace pom {

struct ModalLoop;

// Nested modal loops, innermost last.
void PushModal(ModalLoop* loop);
void PopModal(ModalLoop* loop);
// The outermost loop, the main window's, has been ended: every loop running inside it ends too
// (dialogs, menus, boxes and the file dialog, as if dismissed), as a quit message ends them all.
// Nothing for any other loop.
void EndRunsInside(ModalLoop* loop);
// The window that owns a box or file dialog opened without an owner: the innermost modal
// window that is still enabled, else the main window.
HWND DefaultOwner(HWND mainWindow);

// Disables the owner for the length of a modal run; enables it again only if it disabled it.
class OwnerDisabler {
 public:
  explicit OwnerDisabler(HWND owner);
  ~OwnerDisabler();
  void Release();

 private:
  HWND m_owner = nullptr;
};

int RunMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace pom
