#include "tray/tray_icon.h"

#include "tray/tray_record.h"

namespace {

HICON s_lastTrayIcon = nullptr;

}  // namespace

BOOL pom::NotifyShellTray(HWND window, DWORD message, HICON icon, LPCSTR tip) {
  NOTIFYICONDATA data = BuildTrayRecord(window, icon, tip, &s_lastTrayIcon);
  return Shell_NotifyIcon(message, &data);
}
