/*
 * Enters a uniquely named directory under the system's temporary path, and on destruction goes
 * back and deletes the tree. The current directory belongs to the whole process, so of two objects
 * alive together the later must be destroyed first.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pom-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  m_path = pattern;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) m_previous = cwd;
  if (chdir(m_path.c_str()) != 0) throw std::runtime_error("cannot enter the temporary directory");
}

TempDir::~TempDir() {
  if (!m_previous.empty() && chdir(m_previous.c_str()) != 0) {
    // Nothing sensible to do; the directory is removed regardless.
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(m_path, ec); it != fs::recursive_directory_iterator(); ++it) {
    // Added before ++it descends, so a directory without read permission can still be listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}
