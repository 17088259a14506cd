// The child processes of a test session: the environment they inherit and how they are ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// This process's environment without what a session decides itself: the display, the toolkit's
// platform, the runtime folder and the session bus.
std::vector<std::string> InheritedEnvironment();
// Whether the child has ended, reaping it; its wait status in *status.
bool Exited(pid_t pid, int* status);
// The exit status of a wait status, or 128 and the signal that ended it.
int ExitStatus(int waitStatus);
// Ends the child (SIGTERM, SIGKILL if it stays) and waits for it; pid becomes -1.
void StopProcess(pid_t& pid);
// Whether a command is found on PATH.
bool HaveCommand(const std::string& name);
