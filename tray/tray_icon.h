// The notification-area icon handed to the shell: one record per call, built by the record's rules.
#pragma once

#include "platform/shell.h"

namespace pom {

// Adds, modifies or deletes the window's icon. An icon already handed to the shell, by any window
// of the process, is not sent again; nothing resets that memory.
BOOL NotifyShellTray(HWND window, DWORD message, HICON icon, LPCSTR tip);

}  // namespace pom
