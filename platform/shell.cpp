/*
 * Passes icon requests straight to the backend, refusing records below the first form's size.
 */
#include "platform/shell.h"

#include "platform/backend.h"

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  if (!data || data->cbSize < NOTIFYICONDATAA_V1_SIZE || !pom::HasBackend()) return FALSE;
  return pom::TheBackend().NotifyIcon(message, *data);
}
