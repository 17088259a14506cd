/*
 * Runs the file system as a child process and follows it through the disk: the served file
 * appearing in the folder means it is mounted, the marker file means a read has stalled, and
 * SIGUSR1 lets the reads go.
 */
#include "tests/support/stalled_share.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/processes.h"

extern char** environ;

using namespace std::chrono_literals;

// The marker lies beside the folder, since the mount hides what is inside it.
StalledShare::StalledShare(const std::string& program, const std::string& source, long long gate,
                           const std::string& folder)
    : m_folder(folder), m_marker(folder + ".stalled") {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return;
  std::filesystem::create_directories(m_folder);
  std::vector<std::string> argv = {program, source, std::to_string(gate), m_marker, m_folder};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    m_pid = -1;
    return;
  }
  // If the file has not appeared after 10 seconds, m_mounted stays false and the child is left for
  // the destructor to stop.
  const auto end = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(Path())) {
      m_mounted = true;
      return;
    }
    if (Exited(m_pid, &status)) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

StalledShare::~StalledShare() {
  Release();
  StopProcess(m_pid);
  umount2(m_folder.c_str(), MNT_DETACH);
}

bool StalledShare::Stalled() const { return std::filesystem::exists(m_marker); }

bool StalledShare::WaitForStall(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!Stalled()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void StalledShare::Release() {
  // A failed start leaves -1, with which kill would signal every process this one may reach.
  if (m_pid > 0) kill(m_pid, SIGUSR1);
}
