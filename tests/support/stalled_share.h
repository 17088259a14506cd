// A share whose reads stall, for one test: the tests' FUSE file system (stall_fs) mounted in a
// folder of the test's, serving one file, bell.wav, with the bytes of a file on the disk; every
// read that starts at or past a byte offset waits until the share is let go. Unmounted, and let go
// first, when the test ends, so that no thread of a process is left waiting in the kernel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

class StalledShare {
 public:
  // Mounts the share of source at folder, its reads stalling from gate on. program is the
  // file system's own (POM_STALL_FS).
  StalledShare(const std::string& program, const std::string& source, long long gate, const std::string& folder);
  ~StalledShare();
  StalledShare(const StalledShare&) = delete;
  StalledShare& operator=(const StalledShare&) = delete;

  // Whether it mounted: no /dev/fuse, or a file system that refuses, leaves the test to skip.
  bool Mounted() const { return m_mounted; }
  // The file on the share.
  std::string Path() const { return m_folder + "/bell.wav"; }
  // Whether a read has stalled; WaitForStall waits until one has, false if none does in time.
  bool Stalled() const;
  bool WaitForStall(std::chrono::milliseconds timeout) const;
  // Lets every stalled read and every later one go through.
  void Release();
  // The file system's process, for a test that must end it itself should it hang.
  pid_t Id() const { return m_pid; }

 private:
  std::string m_folder;
  std::string m_marker;
  pid_t m_pid = -1;
  bool m_mounted = false;
};
