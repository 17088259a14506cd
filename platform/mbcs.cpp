/*
 * Splits and converts text in UTF-8 or Shift-JIS. The process-wide g_codepage, set by _setmbcp,
 * chooses the encoding wherever none is passed. MbCharLength measures one character, and the
 * prefix and path functions walk by it, so that a trail byte is not taken for a character of its
 * own. Conversion goes through iconv for Shift-JIS, and UTF-8 text is copied unchanged.
 */
#include "platform/mbcs.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

int g_codepage = CP_UTF8;

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// C0 and C1 would start overlong forms and F5 upwards lies beyond Unicode, so those bytes count as
// single ones, as stray trail bytes do.
int Utf8SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  // Ample room: a one-byte half-width kana becomes 3 bytes of UTF-8, and 10 bytes of input get 56
  // here.
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // On failure iconv has already moved src and dst past what it converted, so the loop goes on
    // at the offending byte.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;
    // A byte that does not convert becomes "?" so the rest of the text still shows.
    ++src;
    --srcLeft;
    if (dstLeft > 0) {
      *dst++ = '?';
      --dstLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

int _setmbcp(int codepage) {
  if (codepage == _MB_CP_ANSI) codepage = CP_UTF8;
  if (codepage != CP_UTF8 && codepage != CP_SHIFT_JIS) return -1;
  g_codepage = codepage;
  return 0;
}

int _ismbblead(unsigned int c) {
  // Keeps the low byte, so a sign-extended char works too.
  const auto b = static_cast<unsigned char>(c);
  if (g_codepage == CP_SHIFT_JIS) return IsShiftJisLead(b);
  return Utf8SequenceLength(b) > 1;
}

int MbCharLength(std::string_view text, int codepage) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (codepage == CP_SHIFT_JIS) return IsShiftJisLead(lead) && text.size() >= 2 ? 2 : 1;
  const int n = Utf8SequenceLength(lead);
  // A cut-off or malformed sequence counts as one byte, so a walk over non-empty text still moves
  // forward.
  if (n == 1 || static_cast<int>(text.size()) < n) return 1;
  for (int i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

int MbCharLength(std::string_view text) { return MbCharLength(text, g_codepage); }

int MbPrefixLength(std::string_view text, int maxBytes) {
  int kept = 0;
  int at = 0;
  const int size = static_cast<int>(text.size());
  while (at < size) {
    at += MbCharLength(text.substr(static_cast<std::size_t>(at)));
    // A character that does not fit is left out whole: one of 1 byte followed by one of 3 gives 1
    // for a maximum of 3.
    if (at > maxBytes) break;
    kept = at;
  }
  return kept;
}

namespace {

void CopyPart(std::string_view part, char* buffer, int size) {
  if (!buffer) return;
  // One byte is held back for the terminator, so size must be at least 1.
  const auto n = std::min(part.size(), static_cast<std::size_t>(size - 1));
  // An empty part may have no data at all, and memcpy takes no null pointer even for 0 bytes.
  if (n > 0) std::memcpy(buffer, part.data(), n);
  buffer[n] = '\0';
}

}  // namespace

// C:/a.b/name.tar.gz gives C:, /a.b/, name.tar and .gz.
void _splitpath(LPCSTR path, char* drive, char* dir, char* fname, char* ext) {
  std::string_view p(path ? path : "");
  std::string_view drivePart;
  if (p.size() >= 2 && p[1] == ':') {
    drivePart = p.substr(0, 2);
    p.remove_prefix(2);
  }
  // One walk finds the last separator and the last dot, stepping over whole characters.
  std::size_t afterSeparator = 0;
  std::size_t lastDot = std::string_view::npos;
  for (std::size_t i = 0; i < p.size();) {
    const auto n = static_cast<std::size_t>(MbCharLength(p.substr(i)));
    // In Shift-JIS a trail byte can equal a backslash, so only one-byte characters are tested.
    if (n == 1) {
      if (p[i] == '\\' || p[i] == '/') {
        afterSeparator = i + 1;
        // A dot before a separator belongs to the directory, not to an extension.
        lastDot = std::string_view::npos;
      } else if (p[i] == '.') {
        lastDot = i;
      }
    }
    i += n;
  }
  const std::string_view dirPart = p.substr(0, afterSeparator);
  std::string_view rest = p.substr(afterSeparator);
  std::string_view extPart;
  if (lastDot != std::string_view::npos) {
    extPart = p.substr(lastDot);
    rest = p.substr(afterSeparator, lastDot - afterSeparator);
  }
  CopyPart(drivePart, drive, _MAX_DRIVE);
  CopyPart(dirPart, dir, _MAX_DIR);
  CopyPart(rest, fname, _MAX_FNAME);
  CopyPart(extPart, ext, _MAX_EXT);
}

std::string MultiByteToUtf8(std::string_view bytes, int codepage) {
  if (codepage == CP_SHIFT_JIS) return Convert(bytes, "UTF-8", "CP932");
  return std::string(bytes);
}

std::string Utf8ToMultiByte(std::string_view utf8, int codepage) {
  if (codepage == CP_SHIFT_JIS) return Convert(utf8, "CP932", "UTF-8");
  return std::string(utf8);
}

std::string MultiByteToUtf8(std::string_view bytes) { return MultiByteToUtf8(bytes, g_codepage); }
std::string Utf8ToMultiByte(std::string_view utf8) { return Utf8ToMultiByte(utf8, g_codepage); }
