#include "platform/dialog.h"

#include <algorithm>

#include "platform/dispatch.h"
#include "platform/win_app.h"

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!control) return;
  if (pDX->m_bSaveAndValidate) {
    control->GetWindowText(value);
  } else {
    control->SetWindowText(value);
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(pDX->m_pDlgWnd->IsDlgButtonChecked(id));
  } else {
    pDX->m_pDlgWnd->CheckDlgButton(id, value ? BST_CHECKED : BST_UNCHECKED);
  }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (pom::IsLiveWindow(m_hWnd)) DestroyWindow();
}

INT_PTR CDialog::DoModal() {
  const pom::DialogTemplate* t = pom::FindDialogTemplate(m_nIDTemplate);
  if (!t || !pom::HasBackend()) return -1;
  HWND owner = pom::ModalOwner(m_pParentWnd, this);
  pom::OwnerDisabler disabler(owner);
  HWND w = pom::CreateDialogWindow(*t, owner, this);
  if (!w) return -1;
  m_hWnd = w;
  m_nModalResult = -1;
  pom::ModalLoop loop;
  loop.window = w;
  m_pModalLoop = &loop;
  // Ends the run on every way out: the loop leaves the stack, the owner comes back before the
  // dialog goes (so that it takes the focus again), and the window is destroyed.
  struct ModalScope {
    CDialog* dialog;
    pom::ModalLoop* loop;
    pom::OwnerDisabler* disabler;
    ~ModalScope() {
      pom::PopModal(loop);
      dialog->m_pModalLoop = nullptr;
      disabler->Release();
      if (pom::IsLiveWindow(dialog->m_hWnd)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->DestroyWindow();
      }
      dialog->m_hWnd = nullptr;
    }
  } scope{this, &loop, &disabler};
  pom::PushModal(&loop);

  if (SendMessage(WM_INITDIALOG, 0, 0) && pom::IsLiveWindow(w)) {
    // The first control that takes tab stops gets the keyboard focus.
    for (HWND c : w->children) {
      if ((c->style & WS_TABSTOP) && c->visible && c->enabled) {
        FromHandle(c)->SetFocus();
        if (c->kind == pom::ControlKind::Edit) pom::TheBackend().SelectAllText(c);
        break;
      }
    }
  }
  if (!loop.ended && pom::IsLiveWindow(w)) {
    if (!(w->style & WS_VISIBLE)) pom::CenterOverOwner(w);
    ShowWindow(SW_SHOW);
    pom::TheBackend().Activate(w);
    pom::TheBackend().RunModalLoop(loop);
  }
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_pModalLoop && !m_pModalLoop->ended) {
    m_pModalLoop->ended = true;
    pom::TheBackend().ExitModalLoop(*m_pModalLoop);
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

namespace pom {

HWND ModalOwner(CWnd* parent, CWnd* self) {
  if (parent) return parent->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  if (!main || main == self) return nullptr;
  return IsLiveWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

void CenterOverOwner(HWND dialog) {
  const RECT screen = TheBackend().ScreenRect();
  RECT around = screen;
  if (IsLiveWindow(dialog->owner) && dialog->owner->visible) around = dialog->owner->rect;
  const int width = dialog->rect.right - dialog->rect.left;
  const int height = dialog->rect.bottom - dialog->rect.top;
  int x = around.left + ((around.right - around.left) - width) / 2;
  int y = around.top + ((around.bottom - around.top) - height) / 2;
  x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
  y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
  MoveWindowTo(dialog, RECT{x, y, x + width, y + height});
}

OwnerDisabler::OwnerDisabler(HWND owner) {
  if (IsLiveWindow(owner) && owner->enabled) {
    m_owner = owner;
    CWnd::FromHandle(owner)->EnableWindow(FALSE);
  }
}

OwnerDisabler::~OwnerDisabler() { Release(); }

void OwnerDisabler::Release() {
  if (m_owner && IsLiveWindow(m_owner)) CWnd::FromHandle(m_owner)->EnableWindow(TRUE);
  m_owner = nullptr;
}

}  // namespace pom
