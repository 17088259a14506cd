#include "tests/support/fresh_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Names the test the fresh run is for, so that it runs the body instead of starting another.
constexpr const char* kVariable = "POM_FRESH_PROCESS_TEST";

std::string CurrentTest() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

bool RanInAFreshProcess() {
  const std::string test = CurrentTest();
  if (const char* mine = std::getenv(kVariable); mine && test == mine) return false;

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, kVariable, std::strlen(kVariable)) != 0) env.emplace_back(*e);
  }
  env.push_back(std::string(kVariable) + "=" + test);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The program's own path: /proc/self/exe would name setpriv in the child.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    ADD_FAILURE() << "cannot find the test program";
    return true;
  }
  // Through setpriv, which keeps the process id: the fresh run ends with this one if it is killed.
  std::vector<std::string> argv = {
      "setpriv", "--pdeathsig", "KILL", "--", std::string(self, static_cast<std::size_t>(n)), "--gtest_filter=" + test};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return true;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t child = -1;
  const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start a fresh run of the test program: " << std::strerror(rc);
    return true;
  }
  // Passed on as it comes, so that a run that hangs still shows how far it got.
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::cout.write(buffer, got);
    std::cout.flush();
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the fresh run of " << test << " failed (wait status " << status << "), as it says above";
  return true;
}
