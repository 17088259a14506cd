// The settings file "po.x" in a directory: read once at set-up, replaced whole on every confirmed
// settings dialog (or rewritten in place where a replacement would change what the name is), and
// read-only (no write permission) between saves. Both calls make the directory the current one.
// A po.x that is a symbolic link is followed only as the kernel's protected_symlinks rule would.
#pragma once

#include "platform/cstring.h"
#include "platform/file.h"
#include "settings/settings_text.h"

// The values kept in the directory; a missing or empty file is written with the defaults, and a
// WAV path that names nothing reads as empty. A file that cannot be read gives the defaults, and
// nothing is written then.
SettingsValues LoadSettingsFile(const CString& directory);

// What a save did: a new file took the name, the old file holds the new values where it is, or
// the old file (or none) is kept as it was; in place, a disk that takes nothing more may leave it
// empty instead, which reads as the defaults.
enum class SettingsSaved { kReplaced, kRewritten, kKept };

// Keeps the values in the directory's file, leaving it read-only whatever happened; when the new
// values are not there, the record (when given) says why.
SettingsSaved SaveSettingsFile(const CString& directory, const SettingsValues& values, CFileException* error = nullptr);

// What the user is told after a confirmed dialog whose save kept the old file: that po.x could
// not be given the settings, why, and that they hold until the program ends.
CString SaveFailureText(const CFileException& error);
