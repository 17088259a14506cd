/*
 * Fills a tray record from zeroed memory, raising a flag for each optional field it sets, and
 * tests whether a callback should open the menu.
 */
#include "tray/tray_record.h"

#include <cstring>

#include "platform/constants.h"
#include "platform/crt.h"
#include "platform/mbcs.h"

NOTIFYICONDATA BuildTrayRecord(HWND window, HICON icon, LPCSTR tip, HICON* lastIcon) {
  NOTIFYICONDATA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = window;
  data.uID = TRAY_ICON_ID;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  data.uFlags = NIF_MESSAGE;
  if (icon && icon != *lastIcon) {
    data.uFlags |= NIF_ICON;
    data.hIcon = icon;
    *lastIcon = icon;
  }
  if (tip) {
    data.uFlags |= NIF_TIP;
    // The record holds 63 bytes of text; a longer tip is cut there, on a character boundary,
    // rather than overrun it.
    if (std::strlen(tip) < sizeof data.szTip) {
      lstrcpy(data.szTip, tip);
    } else {
      // With a 64-byte szTip, a 70-byte tip whose 63rd byte starts a two-byte character keeps 62
      // bytes, then the terminator.
      const auto n = static_cast<std::size_t>(MbPrefixLength(tip, static_cast<int>(sizeof data.szTip - 1)));
      std::memcpy(data.szTip, tip, n);
      data.szTip[n] = '\0';
    }
  }
  return data;
}

bool OpensTrayMenu(WPARAM wParam, LPARAM lParam) {
  // The shell's callback carries the record's uID in wParam and the mouse message in lParam.
  return wParam == TRAY_ICON_ID && lParam == static_cast<LPARAM>(WM_RBUTTONUP);
}
