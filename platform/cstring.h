// CString: a string of bytes in the program's multibyte code page. Lengths, indexes and cuts
// count bytes; no conversion happens here (that is done only at the backend boundary).
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

class CString {
 public:
  CString() = default;
  CString(LPCSTR s) : m_bytes(s ? s : "") {}
  CString(LPCSTR s, int length) : m_bytes(s, length > 0 ? static_cast<std::size_t>(length) : 0) {}
  explicit CString(std::string_view bytes) : m_bytes(bytes) {}

  int GetLength() const { return static_cast<int>(m_bytes.size()); }
  BOOL IsEmpty() const { return m_bytes.empty(); }
  void Empty() { m_bytes.clear(); }

  // Byte index of the first occurrence, or -1.
  int Find(LPCSTR sub) const;
  int Find(char ch) const;
  // The first n bytes: n below 0 gives the empty text, n beyond the length the whole text.
  CString Left(int n) const;
  // The bytes from index i on (i at or beyond the length gives the empty text).
  CString Mid(int i) const;
  CString Mid(int i, int n) const;

  char operator[](int i) const { return m_bytes[static_cast<std::size_t>(i)]; }
  operator LPCSTR() const { return m_bytes.c_str(); }
  LPCSTR GetString() const { return m_bytes.c_str(); }
  const std::string& Bytes() const { return m_bytes; }

  CString& operator=(LPCSTR s) {
    m_bytes = s ? s : "";
    return *this;
  }
  CString& operator+=(const CString& s) {
    m_bytes += s.m_bytes;
    return *this;
  }
  CString& operator+=(LPCSTR s) {
    if (s) m_bytes += s;
    return *this;
  }
  CString& operator+=(char c) {
    m_bytes += c;
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_bytes + b.m_bytes); }
  friend CString operator+(const CString& a, LPCSTR b) { return CString(a.m_bytes + (b ? b : "")); }
  friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.m_bytes); }
  friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.m_bytes == (b ? b : ""); }

 private:
  explicit CString(std::string&& bytes) : m_bytes(std::move(bytes)) {}
  std::string m_bytes;
};

// Decimal reading as the run-time library does it: optional leading white space, an optional
// sign, then digits up to the first other byte; no digits give 0. A number beyond the 32-bit
// range saturates at INT_MAX or INT_MIN instead of overflowing.
int atoi(const CString& text);
int ParseDecimal(std::string_view text);
