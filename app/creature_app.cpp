#include "app/creature_app.h"

#include "creature/creature_dlg.h"

CCreatureApp::CCreatureApp() : CWinApp(nullptr) {}

CCreatureApp::~CCreatureApp() = default;

BOOL CCreatureApp::InitInstance() {
  Enable3dControls();
  CCreatureDlg dialog(nullptr);
  m_pMainWnd = &dialog;
  // The whole life of the program happens inside this call; its result changes nothing.
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // No message loop of the application's own: the program ends here.
  return FALSE;
}
