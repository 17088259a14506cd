/*
 * Runs the program's life around one application object, found through a file-local pointer that
 * its constructor sets. AfxWinMain needs that object built beforehand and returns 1 without it;
 * otherwise the result of InitInstance decides between Run and going straight to ExitInstance.
 * Message boxes take their caption and owner from the same object when there is one.
 */
#include "platform/win_app.h"

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/modal.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  // An application object constructed later may have taken the pointer over; it must stay
  // registered then.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  // Without a main window there is nothing to run a loop for.
  if (!m_pMainWnd || !pom::IsLiveWindow(m_pMainWnd->m_hWnd)) return ExitInstance();
  pom::ModalLoop loop;
  loop.window = m_pMainWnd->m_hWnd;
  pom::TheBackend().RunModalLoop(loop);
  return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const { return pom::LoadIconResource(id); }

BOOL CWinApp::Enable3dControls() { return TRUE; }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  // Other button sets get no icon added: MB_YESNO without icon bits passes through unchanged.
  if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK) type |= MB_ICONEXCLAMATION;
  const char* caption = g_app && g_app->m_pszAppName ? g_app->m_pszAppName : pom::ProgramName();
  CWnd* main = AfxGetMainWnd();
  return pom::RunMessageBox(pom::DefaultOwner(main ? main->m_hWnd : nullptr), text, caption, type);
}

namespace pom {

int AfxWinMain(const char* programName) {
  SetProgramName(programName);
  _setmbcp(_MB_CP_ANSI);
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace pom
