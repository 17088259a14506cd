/*
 * Filters the environment handed to children, and polls, decodes and ends them through waitpid.
 */
#include "tests/support/processes.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // A match at position 0 with the "=" included drops exactly these names, not longer ones that
    // begin alike.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

bool Exited(pid_t pid, int* status) {
  // With WNOHANG a running child gives 0 and an error gives -1; both count as not exited.
  const pid_t r = waitpid(pid, status, WNOHANG);
  return r == pid;
}

// A child killed by SIGKILL (9) gives 137.
int ExitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

void StopProcess(pid_t& pid) {
  // kill would take 0 or a negative pid as a whole group of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 100 polls of 20 ms leave about two seconds for SIGTERM to work.
  for (int i = 0; i < 100; ++i) {
    int status;
    if (Exited(pid, &status)) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}
