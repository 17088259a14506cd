// The short name a WAV file shows on the settings dialog's browse button.
#pragma once

#include "platform/cstring.h"

constexpr int kDisplayNameBytes = 8;

// A name longer than 8 bytes keeps its longest prefix of at most 8 bytes that ends on a
// character boundary of the current code page, followed by "..".
CString ShortDisplayName(const CString& name);
