// CDialog: a window made from a dialog template and run modally, with data exchange between
// its controls and the program's fields.
#pragma once

#include "platform/resources.h"
#include "platform/wnd.h"

namespace pom {
struct ModalLoop;
}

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
// Builds a dialog window and its controls from a template, hidden, and realises it; null when
// the backend cannot.
HWND CreateDialogWindow(const DialogTemplate& t, HWND owner, CWnd* object);

}  // namespace pom
