// The program on the session: its start, its end by a signal or by itself, and its run on no
// session at all.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/x_session.h"

using namespace std::chrono_literals;

std::string ProgramPath() { return POM_PROGRAM; }

namespace {

// Entries are appended after the inherited ones. With an empty bus address no
// DBUS_SESSION_BUS_ADDRESS is added here, rather than one with an empty value.
std::vector<std::string> ProgramEnvironment(const std::string& display, const std::string& runtimeDir,
                                            const std::string& busAddress) {
  std::vector<std::string> env = InheritedEnvironment();
  env.push_back("DISPLAY=" + display);
  env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  if (!busAddress.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
  return env;
}

}  // namespace

// The pid goes back to the caller and m_program stays untouched, so ProgramRunning, WaitForExit
// and KillProgram do not follow this process.
pid_t XSession::StartCommand(const std::vector<std::string>& argv) {
  std::vector<std::string> env = ProgramEnvironment(m_display, m_runtimeDir, m_busAddress);
  env.push_back("SDL_AUDIODRIVER=dummy");
  return Spawn(argv, env, m_dir.Path());
}

void XSession::StartProgram(const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
  std::vector<std::string> env = ProgramEnvironment(m_display, m_runtimeDir, m_busAddress);
  for (const auto& e : environment) env.push_back(e);
  // Silent unless the test asks for an output of its own.
  const bool audio = std::any_of(environment.begin(), environment.end(),
                                 [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; });
  if (!audio) env.push_back("SDL_AUDIODRIVER=dummy");
  // Cleared before the spawn, so WaitForExit cannot hand out the status of an earlier run.
  m_programStatus.reset();
  std::vector<std::string> argv{ProgramPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_program = Spawn(argv, env, m_dir.Path());
}

// The call that first sees the end stores the status and sets m_program to -1; later calls return
// false without asking about that pid again.
bool XSession::ProgramRunning() {
  if (m_program <= 0) return false;
  int status;
  if (Exited(m_program, &status)) {
    m_programStatus = ExitStatus(status);
    m_program = -1;
    return false;
  }
  return true;
}

std::optional<int> XSession::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return !ProgramRunning(); }, timeout);
  // Asked again because the wait's result is dropped: nullopt means still running after the
  // timeout, while an end seen only now still yields its status.
  if (ProgramRunning()) return std::nullopt;
  return m_programStatus;
}

void XSession::KillProgram(int signal) {
  // kill() with 0 or -1 would signal a whole process group or every process it may reach, so a pid
  // that is not positive must stop here.
  if (m_program <= 0) return;
  kill(m_program, signal);
  int status = 0;
  // Blocks without a timeout until the process is gone, so the signal has to be one that ends the
  // program.
  waitpid(m_program, &status, 0);
  m_programStatus = ExitStatus(status);
  m_program = -1;
}

LoneRun RunProgramAlone(const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  TempDir dir;
  std::vector<std::string> envStrings = InheritedEnvironment();
  for (const auto& e : environment) envStrings.push_back(e);
  std::vector<char*> env;
  // These pointers refer into envStrings, which must not grow from here on: a reallocation could
  // move the strings.
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string program = ProgramPath();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const std::string log = dir.File("output.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of descriptor 1, so that stderr joins stdout in the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, so rc is what strerror gets, not errno.
  if (rc != 0) throw std::runtime_error("cannot start the program: " + std::string(std::strerror(rc)));
  LoneRun run;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  bool ended = false;
  while (!(ended = Exited(pid, &status)) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  // After a timeout the status stays unset, but the output written up to then is still returned.
  if (ended) {
    run.status = ExitStatus(status);
  } else {
    StopProcess(pid);
  }
  run.output = dir.Read("output.log");
  return run;
}
