// A fresh directory for one test, made the current directory while the test runs and removed
// afterwards (write permission is given back first, so read-only files go too). Also when the
// test's process ends without its destructors (a crash, a kill at ctest's time limit, the end of
// a fresh run): a watcher process of its own removes what is left then.
#pragma once

#include <string>

class TempDir {
 public:
  // A pom-test-XXXXXX folder in the temporary folder, made the current directory.
  TempDir();
  // A prefix-XXXXXX folder there that leaves the current directory as it is.
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string m_path;
  std::string m_previous;
};
