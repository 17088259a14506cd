// The few run-time library calls the program makes beyond the C++ standard library: integer to
// text, the current directory and the clock (read through the backend, so tests can set it).
#pragma once

#include <ctime>

#include "platform/types.h"

// Writes value in the radix, with a minus sign for a negative decimal; returns buffer.
char* _itoa(int value, char* buffer, int radix);

// The current directory into buffer; null when it does not fit.
char* _getcwd(char* buffer, int size);
int _chdir(LPCSTR path);

struct _timeb {
  std::time_t time;  // whole seconds since 1970-01-01 UTC
  unsigned short millitm;
  short timezone;
  short dstflag;
};
void _ftime(_timeb* now);

// Copies a terminated string, terminator included; returns dst.
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
