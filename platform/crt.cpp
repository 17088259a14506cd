/*
 * Small run-time calls built on POSIX and the C++ library, none keeping state of its own. The
 * clock comes from the backend when one is set and from the system clock otherwise.
 */
#include "platform/crt.h"

#include <unistd.h>

#include <chrono>

#include "platform/backend.h"

char* _itoa(int value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  // Digits come out lowest first, so they are collected here and copied out in reverse; radix 2
  // needs at most 32 places.
  char digits[40];
  int n = 0;
  // Only radix 10 shows a sign; elsewhere the bits are read as unsigned, so -1 in radix 16 gives
  // ffffffff.
  const bool negative = radix == 10 && value < 0;
  // Work on the unsigned magnitude so that INT_MIN has one too.
  unsigned int magnitude = negative ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  // The body runs once even for 0, which gives "0" rather than an empty text.
  do {
    const unsigned int d = magnitude % static_cast<unsigned int>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<unsigned int>(radix);
  } while (magnitude != 0);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
  return buffer;
}

char* _getcwd(char* buffer, int size) {
  if (size <= 0) return nullptr;
  return ::getcwd(buffer, static_cast<std::size_t>(size));
}

int _chdir(LPCSTR path) { return ::chdir(path ? path : "") == 0 ? 0 : -1; }

void _ftime(_timeb* now) {
  std::int64_t ms;
  if (pom::HasBackend()) {
    ms = pom::TheBackend().NowMilliseconds();
  } else {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count();
  }
  // Whole seconds drop the fraction, also before 1970.
  std::int64_t seconds = ms / 1000;
  std::int64_t millis = ms % 1000;
  // -1 ms divides into 0 s and -1 ms; this turns it into -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  now->time = static_cast<std::time_t>(seconds);
  now->millitm = static_cast<unsigned short>(millis);
  now->timezone = 0;
  now->dstflag = 0;
}

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  char* out = dst;
  while ((*out++ = *src++) != '\0') {
  }
  return dst;
}
