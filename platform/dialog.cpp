#include "platform/dialog.h"

#include "platform/backend.h"
#include "platform/dialog_units.h"
#include "platform/mbcs.h"
#include "platform/modal.h"
#include "platform/win_app.h"
#include "platform/window_core.h"
#include "platform/window_ops.h"

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
  // A missing control leaves the value as it was in either direction.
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
    // Any nonzero value checks the box, but reading it back stores the button's state, not the old
    // number.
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
  // The keyboard it takes goes back to the owner when it closes: not every window manager gives
  // it back (none does without one, nor icewm).
  const bool ownerHadKeyboard = pom::IsLiveWindow(owner) && pom::TheBackend().HasKeyboard(owner);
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
    HWND giveKeyboardBack;
    ~ModalScope() {
      pom::PopModal(loop);
      dialog->m_pModalLoop = nullptr;
      disabler->Release();
      // Given back while the dialog is still there: a manager that sees the window it had given
      // the keyboard go would otherwise hand it on as it likes, after this (icewm: to itself).
      if (pom::IsLiveWindow(giveKeyboardBack) && giveKeyboardBack->visible && giveKeyboardBack->enabled) {
        pom::TheBackend().Activate(giveKeyboardBack);
      }
      if (pom::IsLiveWindow(dialog->m_hWnd)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->DestroyWindow();
      }
      dialog->m_hWnd = nullptr;
    }
  } scope{this, &loop, &disabler, ownerHadKeyboard ? owner : nullptr};
  pom::PushModal(&loop);

  if (SendMessage(WM_INITDIALOG, 0, 0) && pom::IsLiveWindow(w)) {
    // The first control that takes tab stops gets the keyboard focus.
    for (HWND c : w->children) {
      if ((c->style & WS_TABSTOP) && c->visible) {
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
    // The main window's end takes every dialog and box open inside it along: Exit from the
    // notification area while a dialog is open ends the program at once.
    pom::EndRunsInside(m_pModalLoop);
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When the values cannot be taken over, the dialog stays open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

namespace pom {

namespace {

HWND NewControl(HWND dialog, const DialogControl& c, const BaseUnits& base) {
  HWND w = new HWND__;
  w->id = c.id;
  w->kind = KindOf(c);
  w->style = c.style;
  w->exStyle = c.exStyle;
  w->imageId = c.imageId;
  w->parent = dialog;
  // Template text is UTF-8, while CString holds the program's code page.
  w->text = CString(Utf8ToMultiByte(c.text ? c.text : "").c_str());
  w->rect = MapDialogRect(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
  // Image statics take the size of their image.
  if (w->kind == ControlKind::StaticBitmap) {
    int width = 0, height = 0;
    // A bitmap that is missing or whose size cannot be read keeps the template's size.
    if (const ImageResource* bmp = FindBitmap(c.imageId); bmp && BitmapSize(bmp->bytes, &width, &height)) {
      w->rect.right = w->rect.left + width;
      w->rect.bottom = w->rect.top + height;
    }
  } else if (w->kind == ControlKind::StaticIcon) {
    w->rect.right = w->rect.left + GetSystemMetrics(SM_CXICON);
    w->rect.bottom = w->rect.top + GetSystemMetrics(SM_CYICON);
  }
  w->visible = (c.style & WS_VISIBLE) != 0;
  w->enabled = (c.style & WS_DISABLED) == 0;
  RegisterWindow(w);
  return w;
}

}  // namespace

// A given parent is used as it stands. Otherwise the main window serves if it is live, except for
// a dialog that is itself the main window, which gets no owner.
HWND ModalOwner(CWnd* parent, CWnd* self) {
  if (parent) return parent->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  if (!main || main == self) return nullptr;
  return IsLiveWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, CWnd* object) {
  if (!HasBackend()) return nullptr;
  const BaseUnits base = TheBackend().DialogBaseUnits(t.font);
  HWND w = new HWND__;
  w->kind = ControlKind::Dialog;
  w->style = t.style;
  w->exStyle = t.exStyle;
  w->templateId = t.id;
  w->dialogTemplate = &t;
  w->font = t.font;
  w->baseUnitX = base.cx;
  w->baseUnitY = base.cy;
  w->owner = owner;
  w->object = object;
  w->text = CString(Utf8ToMultiByte(t.caption ? t.caption : "").c_str());
  const RECT units{t.x, t.y, t.x + t.cx, t.y + t.cy};
  w->rect = MapDialogRect(units, base);
  if (t.pixelWidth > 0 && t.pixelHeight > 0) {
    w->rect.right = w->rect.left + t.pixelWidth;
    w->rect.bottom = w->rect.top + t.pixelHeight;
  }
  // A window without an owner is placed from the desktop's corner, the primary monitor's, which
  // need not be the screen's.
  if (!owner) {
    const RECT desktop = TheBackend().ScreenRect();
    OffsetRect(&w->rect, desktop.left, desktop.top);
  }
  RegisterWindow(w);
  for (const DialogControl& c : t.controls) w->children.push_back(NewControl(w, c, base));
  if (!TheBackend().CreatePeer(w)) {
    FreeWindowTree(w);
    return nullptr;
  }
  return w;
}
}  // namespace pom
