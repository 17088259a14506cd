// The text of the settings file "po.x": five lines ended by CR LF, the wait in line 2 and the
// WAV path in line 5. The reader relies on the line shape alone, never on the header texts.
#pragma once

#include "platform/cstring.h"

constexpr char kSettingsFileName[] = "po.x";

struct SettingsValues {
  int waitMinutes = 0;
  CString wavPath;
};

// "[ WaitTime ] =", the wait in decimal, an empty line, "[ WavFile ] =", the path's bytes.
CString SettingsFileText(int waitMinutes, const CString& wavPath);

// The values the line shape gives; a line whose CR LF is missing gives 0 or an empty path.
SettingsValues ParseSettingsText(CString text);
