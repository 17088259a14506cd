// CDialog: a window made from a dialog template and run modally, with data exchange between
// its controls and the program's fields.
#pragma once

#include "platform/backend.h"
#include "platform/wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls to fields; FALSE: fields to controls
  CWnd* m_pDlgWnd;
};

void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the window from the template, runs it until EndDialog and destroys it; returns the
  // result given to EndDialog, or -1 when the window could not be made.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  LRESULT HandleInitDialog(WPARAM, LPARAM);

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;
  pom::ModalLoop* m_pModalLoop = nullptr;

  DECLARE_MESSAGE_MAP()
};

namespace pom {

// Owner of a dialog run without a parent: the main window, unless that is the dialog itself.
HWND ModalOwner(CWnd* parent, CWnd* self);
// Places a dialog over the middle of its owner, kept on the screen.
void CenterOverOwner(HWND dialog);
// Disables the owner for the length of a modal run; enables it again only if it disabled it.
class OwnerDisabler {
 public:
  explicit OwnerDisabler(HWND owner);
  ~OwnerDisabler();
  void Release();

 private:
  HWND m_owner = nullptr;
};

}  // namespace pom
