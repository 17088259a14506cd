// Makes the test's thread subject to file permissions as an ordinary user is, also when the
// tests run as root: the capabilities that override permission checks leave the effective set
// for the guard's lifetime. Without them to begin with, the guard does nothing.
#pragma once

#include <cstdint>

class WithoutFilePrivileges {
 public:
  WithoutFilePrivileges();
  ~WithoutFilePrivileges();
  WithoutFilePrivileges(const WithoutFilePrivileges&) = delete;
  WithoutFilePrivileges& operator=(const WithoutFilePrivileges&) = delete;

 private:
  std::uint32_t m_saved[2] = {0, 0};
  bool m_changed = false;
};

// Runs fn in a child process as an ordinary user: "nobody" when the tests run as root, else the
// user running them. True when fn returned normally there.
bool RunAsOrdinaryUser(void (*fn)(void*), void* context);
// The user and group RunAsOrdinaryUser runs as.
unsigned OrdinaryUserId();
unsigned OrdinaryGroupId();
