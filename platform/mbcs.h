// The program's multibyte code page: its lead bytes, the character walk, the path split and
// the conversion to UTF-8 for the toolkit. Start-up takes the system's code page (UTF-8 on
// Linux); code page 932 is supported with its exact lead-byte set.
#pragma once

#include <string>
#include <string_view>

#include "platform/cstring.h"

constexpr int CP_UTF8 = 65001;
constexpr int CP_SHIFT_JIS = 932;
constexpr int _MB_CP_ANSI = -3;

// Selects the code page; _MB_CP_ANSI takes the system's. Returns 0, or -1 for an unsupported one.
int _setmbcp(int codepage);

// True for a byte that begins a character of more than one byte in the current code page.
int _ismbblead(unsigned int c);

// Bytes of the character that starts at text[0] (1 for a lone or damaged lead byte).
int MbCharLength(std::string_view text);
int MbCharLength(std::string_view text, int codepage);

// The longest prefix of at most maxBytes bytes that ends on a character boundary.
int MbPrefixLength(std::string_view text, int maxBytes);

constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;

// Splits a path into drive ("X:"), directory (through the last "\" or "/"), file name and
// extension (from the last "." after the directory). A trail byte is never taken for a
// separator or a dot. Each part is cut to its buffer size less one byte; null buffers are skipped.
void _splitpath(LPCSTR path, char* drive, char* dir, char* fname, char* ext);

// Conversion between the current code page and UTF-8, for the toolkit's text.
std::string MultiByteToUtf8(std::string_view bytes);
std::string Utf8ToMultiByte(std::string_view utf8);
std::string MultiByteToUtf8(std::string_view bytes, int codepage);
std::string Utf8ToMultiByte(std::string_view utf8, int codepage);
