// The settings text: any bytes parse without a fault into a path without a line end, and what
// the parse gives is written and read back unchanged. Any wait and any path without CR LF or a
// zero byte survive the write and the read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "settings/settings_text.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void ParsedValuesRoundTrip(std::string_view bytes) {
  // The load keeps the text up to its first zero byte.
  const CString text(bytes.substr(0, bytes.find('\0')));
  const SettingsValues values = ParseSettingsText(text);
  Require(values.wavPath.Find("\r\n") < 0);
  Require(text.Bytes().find(values.wavPath.Bytes()) != std::string::npos);
  const CString written = SettingsFileText(values.waitMinutes, values.wavPath);
  const SettingsValues again = ParseSettingsText(written);
  Require(again.waitMinutes == values.waitMinutes);
  Require(again.wavPath == values.wavPath);
}

void ValuesRoundTrip(std::string_view bytes) {
  if (bytes.size() < 4) return;
  std::int32_t wait;
  std::memcpy(&wait, bytes.data(), 4);
  std::string_view path = bytes.substr(4);
  path = path.substr(0, path.find('\0'));
  if (path.find("\r\n") != std::string_view::npos) return;
  const CString written = SettingsFileText(wait, CString(path));
  Require(written.GetLength() == static_cast<int>(37 + std::to_string(wait).size() + path.size()));
  const SettingsValues read = ParseSettingsText(written);
  Require(read.waitMinutes == wait);
  Require(read.wavPath.Bytes() == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParsedValuesRoundTrip(bytes);
  ValuesRoundTrip(bytes);
  return 0;
}
