// The notification-area record and the filter of its callbacks, as plain logic.
#pragma once

#include "platform/shell.h"

constexpr UINT TRAY_ICON_ID = 100;
constexpr UINT WM_TRAY_NOTIFY = 0x0400 + 500;

// Fills the record for one call: the message flag always; the icon only when it is not null
// and differs from *lastIcon (which then remembers it); the tip, terminator included, only when
// it is not null.
NOTIFYICONDATA BuildTrayRecord(HWND window, HICON icon, LPCSTR tip, HICON* lastIcon);

// Only a right-button release on our icon opens the menu.
bool OpensTrayMenu(WPARAM wParam, LPARAM lParam);
