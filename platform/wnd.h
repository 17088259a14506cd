// CWnd: a window of the program, its messages and the operations on it.
#pragma once

#include "platform/cmd_target.h"
#include "platform/constants.h"
#include "platform/cstring.h"
#include "platform/geometry.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

class CWnd;

// The exchange between a window's controls and the program's fields (DoDataExchange).
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls to fields; FALSE: fields to controls
  CWnd* m_pDlgWnd;
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  HWND m_hWnd = nullptr;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* GetDesktopWindow();
  void Attach(HWND hwnd);
  HWND Detach();

  virtual BOOL DestroyWindow();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void DoDataExchange(CDataExchange* pDX);
  // Hands the message being handled to the default handling.
  LRESULT Default();
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  CWnd* SetFocus();
  BOOL SetForegroundWindow();
  void SetWindowText(LPCSTR text);
  void GetWindowText(CString& text) const;
  CWnd* GetDlgItem(int id) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  int SetWindowRgn(HRGN region, BOOL redraw);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerFunc);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  // There is no help engine; asking it to quit has nothing to do.
  void WinHelp(DWORD_PTR data, UINT command);

 protected:
  afx_msg void OnTimer(UINT_PTR idEvent);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg UINT OnNcHitTest(CPoint point);
  afx_msg void OnNcRButtonDown(UINT hitTest, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg HCURSOR OnQueryDragIcon();
};

BOOL GetCursorPos(LPPOINT point);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int index);

namespace pom {

// Hands a message to the window's object at once, or to the default handling without one.
LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// WM_DESTROY, the backend's teardown, WM_NCDESTROY, then the records are freed.
void DestroyWindowTree(HWND top);
// Frees the records of a window and its controls, with the plain objects handed out for them.
void FreeWindowTree(HWND top);

}  // namespace pom
