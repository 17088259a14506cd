// The notification-area icon: the record the shell takes and Shell_NotifyIcon, which the
// notification area (notification_area.h) answers.
#pragma once

#include "platform/types.h"

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// The first, ANSI form of the record: the size a caller puts into cbSize.
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

struct NOTIFYICONDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
using PNOTIFYICONDATA = NOTIFYICONDATA*;

// Adds or deletes the icon of (hWnd, uID); clicks on it arrive at hWnd as uCallbackMessage with
// wParam uID and lParam the mouse message the click stands for. FALSE when the shell has no
// notification area.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data);
