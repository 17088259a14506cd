// The creature window's notification-area icon: added at set-up, removed when the window goes,
// and its right click re-posted to the window as a right-button release that opens the menu.
#include "creature/creature_dlg.h"
#include "platform/session_bus.h"
#include "tray/tray_icon.h"
#include "tray/tray_record.h"

BOOL CCreatureDlg::NotifyTrayIcon(DWORD message, HICON icon, LPCSTR tip) {
  return pom::NotifyShellTray(GetSafeHwnd(), message, icon, tip);
}

LRESULT CCreatureDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
  if (OpensTrayMenu(wParam, lParam)) PostMessage(WM_RBUTTONUP, 0, 0);
  return 0;
}

BOOL CCreatureDlg::DestroyWindow() {
  NotifyTrayIcon(NIM_DELETE, nullptr, nullptr);
  pom::StopAnsweringOnSessionBus(GetSafeHwnd());
  return CDialog::DestroyWindow();
}
