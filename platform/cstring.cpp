/*
 * Byte searches and cuts for CString, and the decimal reader behind atoi. The cuts clamp arguments
 * that are out of range instead of failing.
 */
#include "platform/cstring.h"

#include <climits>
#include <cstring>

// A null sub is searched for as the empty text, which is found at index 0.
int CString::Find(LPCSTR sub) const {
  const auto at = m_bytes.find(sub ? sub : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(char ch) const {
  const auto at = m_bytes.find(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int n) const {
  if (n <= 0) return CString();
  return CString(std::string_view(m_bytes).substr(0, static_cast<std::size_t>(n)));
}

CString CString::Mid(int i) const {
  if (i < 0) i = 0;
  if (static_cast<std::size_t>(i) >= m_bytes.size()) return CString();
  return CString(std::string_view(m_bytes).substr(static_cast<std::size_t>(i)));
}

// A negative i starts at 0 and still takes n bytes: Mid(-2, 3) gives the first three.
CString CString::Mid(int i, int n) const { return Mid(i).Left(n); }

int ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative magnitude so that INT_MIN is reachable without overflow.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 - (text[i] - '0');
    // Leaving at the first value below INT_MIN keeps the long long from overflowing, however many
    // digits follow.
    if (value < static_cast<long long>(INT_MIN)) return negative ? INT_MIN : INT_MAX;
  }
  if (negative) return static_cast<int>(value);
  // Without a minus sign 2147483648 passes the check in the loop, since its negative is INT_MIN,
  // so it is saturated here.
  return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

int atoi(const CString& text) { return ParseDecimal(std::string_view(text.GetString())); }
