/*
 * Holds the record of the one tray icon and keeps it in step with the backend. Shell_NotifyIcon
 * checks a call and hands it to the shared NotificationArea; clicks travel the other way, posted
 * to the window named in the record.
 */
#include "platform/notification_area.h"

#include <cstring>

#include "platform/backend.h"
#include "platform/message_queue.h"

namespace pom {

BOOL NotificationArea::Notify(DWORD message, const NOTIFYICONDATA& call) {
  switch (message) {
    case NIM_ADD:
      // The record is written only after the backend has shown the icon, so a failed add leaves
      // the old state.
      if (m_present || !TheBackend().ShowTrayIcon(call)) return FALSE;
      m_icon = call;
      m_present = true;
      return TRUE;
    case NIM_MODIFY:
      if (!Names(call)) return FALSE;
      if (call.uFlags & NIF_ICON) m_icon.hIcon = call.hIcon;
      if (call.uFlags & NIF_TIP) std::memcpy(m_icon.szTip, call.szTip, sizeof m_icon.szTip);
      // Flags are only added, so a modify that flags just the tip keeps the icon and the callback
      // set by the add.
      m_icon.uFlags |= call.uFlags & (NIF_ICON | NIF_TIP);
      TheBackend().UpdateTrayIcon(call);
      return TRUE;
    case NIM_DELETE:
      if (!Names(call)) return FALSE;
      m_present = false;
      TheBackend().HideTrayIcon(call);
      return TRUE;
    default:
      return FALSE;
  }
}

void NotificationArea::Clicked(UINT mouseMessage) const {
  // Without NIF_MESSAGE the add named no callback message, so the click is dropped.
  if (!m_present || !(m_icon.uFlags & NIF_MESSAGE)) return;
  Post(m_icon.hWnd, m_icon.uCallbackMessage, m_icon.uID, static_cast<LPARAM>(mouseMessage));
}

bool NotificationArea::Names(const NOTIFYICONDATA& call) const {
  return m_present && call.uID == m_icon.uID && call.hWnd == m_icon.hWnd;
}

NotificationArea& TheNotificationArea() {
  static NotificationArea tray;
  return tray;
}

}  // namespace pom

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  if (!data || data->cbSize < NOTIFYICONDATAA_V1_SIZE || !pom::HasBackend()) return FALSE;
  return pom::TheNotificationArea().Notify(message, *data);
}
