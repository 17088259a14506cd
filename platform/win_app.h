// CWinApp: the one application object, built before the entry runs, and the entry that runs it.
#pragma once

#include "platform/cmd_target.h"
#include "platform/report.h"
#include "platform/wnd.h"

namespace pom {
class Backend;
}

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The application's own message loop, for an InitInstance that returns TRUE.
  virtual int Run();

  HICON LoadIcon(UINT id) const;
  // The controls already have the look of the toolkit's style; nothing to switch on.
  BOOL Enable3dControls();

  CWnd* m_pMainWnd = nullptr;
  LPCSTR m_pszAppName = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// A box with the application's name as its caption, owned by the innermost open dialog or the
// main window; without an icon type it shows the exclamation icon.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpContext = 0);

namespace pom {

// The entry: takes the system's code page, calls InitInstance, then Run if it asked for it, then
// ExitInstance, and returns the exit code. The backend must be set first.
int AfxWinMain(const char* programName);

}  // namespace pom
