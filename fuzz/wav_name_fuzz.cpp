// The WAV check's split and display-name cut in code pages 932 and UTF-8 (the first byte picks
// one, the rest is the path): the character walk, the prefix cut, the path split and the short
// name keep every documented property; a path that can be a file name also goes through
// CheckWavFile on a real file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mbcs.h"
#include "settings/settings_dlg.h"
#include "settings/wav_check.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

int MaxCharBytes(int codepage) { return codepage == CP_SHIFT_JIS ? 2 : 4; }

// The character boundaries of the text, 0 and its length included.
std::vector<std::size_t> Boundaries(std::string_view text, int codepage) {
  std::vector<std::size_t> at{0};
  for (std::size_t i = 0; i < text.size();) {
    const int n = MbCharLength(text.substr(i));
    Require(n == MbCharLength(text.substr(i), codepage));
    Require(n >= 1 && n <= MaxCharBytes(codepage) && static_cast<std::size_t>(n) <= text.size() - i);
    i += static_cast<std::size_t>(n);
    at.push_back(i);
  }
  return at;
}

bool IsBoundary(const std::vector<std::size_t>& at, std::size_t i) {
  return std::binary_search(at.begin(), at.end(), i);
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const int n = MbCharLength(text.substr(i), CP_UTF8);
    if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

// Single-byte characters of the text that are the byte c.
bool HasChar(std::string_view text, char c, int codepage) {
  const auto at = Boundaries(text, codepage);
  for (std::size_t k = 0; k + 1 < at.size(); ++k) {
    if (at[k + 1] - at[k] == 1 && text[at[k]] == c) return true;
  }
  return false;
}

void CheckPrefix(std::string_view text, const std::vector<std::size_t>& at, int maxBytes) {
  const int kept = MbPrefixLength(text, maxBytes);
  Require(kept >= 0 && kept <= maxBytes && static_cast<std::size_t>(kept) <= text.size());
  Require(IsBoundary(at, static_cast<std::size_t>(kept)));
  // The longest such prefix: the next character would not fit.
  if (static_cast<std::size_t>(kept) < text.size()) {
    Require(kept + MbCharLength(text.substr(static_cast<std::size_t>(kept))) > maxBytes);
  }
}

void CheckShortName(std::string_view name, int codepage) {
  const std::string shown = ShortDisplayName(CString(name)).Bytes();
  if (name.size() <= static_cast<std::size_t>(kDisplayNameBytes)) {
    Require(shown == name);
    return;
  }
  const int kept = MbPrefixLength(name, kDisplayNameBytes);
  Require(shown == std::string(name.substr(0, static_cast<std::size_t>(kept))) + "..");
  CheckPrefix(name, Boundaries(name, codepage), kDisplayNameBytes);
}

struct Parts {
  std::string drive, dir, name, ext;
};

Parts Split(const std::string& path) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(path.c_str(), drive, dir, name, ext);
  return {drive, dir, name, ext};
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void CheckSplit(const std::string& path, int codepage) {
  const Parts p = Split(path);
  Require(p.drive.size() < _MAX_DRIVE && p.dir.size() < _MAX_DIR && p.name.size() < _MAX_FNAME &&
          p.ext.size() < _MAX_EXT);
  // Null buffers are skipped without a fault.
  _splitpath(path.c_str(), nullptr, nullptr, nullptr, nullptr);

  const std::string_view rest = std::string_view(path).substr(p.drive.size());
  Require(p.drive.empty() || (p.drive.size() == 2 && path[1] == ':'));
  Require(p.drive.size() == 2 || path.size() < 2 || path[1] != ':');
  // Each part is the beginning of what it would be without its buffer's limit.
  const bool whole = rest.size() == p.dir.size() + p.name.size() + p.ext.size();
  if (!whole) return;
  Require(p.drive + p.dir + p.name + p.ext == path);
  const auto at = Boundaries(rest, codepage);
  // The directory ends with a separator that is a character of its own, never a trail byte.
  Require(IsBoundary(at, p.dir.size()));
  if (!p.dir.empty()) {
    Require(IsSeparator(p.dir.back()) && IsBoundary(at, p.dir.size() - 1));
  }
  Require(!HasChar(p.name, '/', codepage) && !HasChar(p.name, '\\', codepage));
  Require(!HasChar(p.ext, '/', codepage) && !HasChar(p.ext, '\\', codepage));
  // The extension starts at the last dot after the directory.
  Require(IsBoundary(at, p.dir.size() + p.name.size()));
  if (!p.ext.empty()) {
    Require(p.ext[0] == '.' && !HasChar(std::string_view(p.ext).substr(1), '.', codepage));
  } else {
    Require(!HasChar(p.name, '.', codepage));
  }
}

std::string g_directory;

void CheckFileNamed(const std::string& name);

// CheckWavFile on a file of this name in the fuzzer's own directory.
void CheckRealFile(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." || name.find('/') != std::string::npos) return;
  // Only around the call, so that libFuzzer's own relative paths keep their meaning.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY);
  Require(back >= 0 && ::chdir(g_directory.c_str()) == 0);
  CheckFileNamed(name);
  Require(::fchdir(back) == 0);
  ::close(back);
}

void CheckFileNamed(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fclose(f);
  CSettingsDlg dialog;
  Require(dialog.CheckWavFile(CString(name.c_str())) == 0);
  const Parts p = Split(name);
  Require(dialog.m_wavDir.Bytes() == p.drive + p.dir);
  Require(dialog.m_wavName.Bytes() == p.name);
  Require(dialog.m_wavExt.Bytes() == p.ext);
  Require(dialog.m_wavDisplayName == ShortDisplayName(CString((p.name + p.ext).c_str())));
  ::unlink(name.c_str());
}

void RemoveDirectory() { ::rmdir(g_directory.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pom-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  g_directory = pattern;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int codepage = (data[0] & 1) ? CP_SHIFT_JIS : CP_UTF8;
  Require(_setmbcp(codepage) == 0);
  std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  path = path.substr(0, path.find('\0'));

  const auto at = Boundaries(path, codepage);
  for (int maxBytes : {0, 1, 2, 3, 7, 8, 9, 255}) CheckPrefix(path, at, maxBytes);
  CheckSplit(path, codepage);
  const Parts p = Split(path);
  CheckShortName(p.name + p.ext, codepage);
  CheckShortName(path, codepage);
  // The toolkit gets UTF-8 from code page 932, whatever the bytes.
  if (codepage == CP_SHIFT_JIS) Require(IsUtf8(MultiByteToUtf8(ShortDisplayName(CString(path.c_str())).Bytes())));
  CheckRealFile(path);
  return 0;
}
