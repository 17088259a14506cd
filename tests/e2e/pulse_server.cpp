#include "tests/e2e/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Only a fault waits this long.
constexpr auto kGiveUp = 10s;

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace

PulseServer::PulseServer(Kind kind, std::string sdlDriver) : m_kind(kind), m_driver(std::move(sdlDriver)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pom-pulse-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory for the sound server");
  m_dir = pattern;
  std::filesystem::create_directory(m_dir + "/run");
  std::filesystem::create_directory(m_dir + "/home");
  std::filesystem::permissions(m_dir + "/run", std::filesystem::perms::owner_all);
  if (m_kind == Kind::PulseAudio) {
    m_socket = m_dir + "/run/native";
    // Anonymous access: its clients have homes of their own and so no cookie.
    m_servers.push_back(Spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket, "-L", "module-null-sink sink_name=alarm"},
        m_dir + "/server.log"));
    WaitForAnswer();
  } else {
    m_socket = m_dir + "/run/pulse/native";
    // The session manager will not run without a session bus.
    m_servers.push_back(Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + m_dir + "/run/bus"},
                              m_dir + "/bus.log"));
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    while (!std::filesystem::exists(m_dir + "/run/bus")) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the session bus did not start");
      std::this_thread::sleep_for(10ms);
    }
    // Its graph runs in large steps, as a loaded machine would otherwise make it skip.
    std::filesystem::create_directories(m_dir + "/home/.config/pipewire/pipewire.conf.d");
    std::ofstream(m_dir + "/home/.config/pipewire/pipewire.conf.d/quantum.conf")
        << "context.properties = { default.clock.quantum = 4096 default.clock.min-quantum = 2048 }\n";
    m_servers.push_back(Spawn({"pipewire"}, m_dir + "/server.log"));
    while (!std::filesystem::exists(m_dir + "/run/pipewire-0")) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("PipeWire did not start");
      std::this_thread::sleep_for(10ms);
    }
    m_servers.push_back(Spawn({"wireplumber"}, m_dir + "/session.log"));
    m_servers.push_back(Spawn({"pipewire-pulse"}, m_dir + "/pulse.log"));
    WaitForAnswer();
    bool ok = false;
    Pactl("load-module module-null-sink sink_name=alarm", &ok);
    if (!ok) throw std::runtime_error("PipeWire did not make the sink");
  }
  // The session manager may take a moment to know the sink it is to make the default.
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  for (;;) {
    bool ok = false;
    Pactl("set-default-sink alarm", &ok);
    if (ok && Pactl("info", &ok).find("Default Sink: alarm") != std::string::npos) break;
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the sink did not become the default");
    std::this_thread::sleep_for(20ms);
  }
}

void PulseServer::WaitForAnswer() {
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  bool ok = false;
  while (!ok && std::chrono::steady_clock::now() < end) {
    Pactl("info", &ok);
    if (!ok) std::this_thread::sleep_for(20ms);
  }
  if (!ok) throw std::runtime_error("the sound server did not answer");
}

PulseServer::~PulseServer() {
  End(m_recorder);
  for (auto it = m_servers.rbegin(); it != m_servers.rend(); ++it) End(*it);
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

std::vector<std::string> PulseServer::ClientEnvironment() const {
  return {"PULSE_SERVER=unix:" + m_socket, "PIPEWIRE_RUNTIME_DIR=" + m_dir + "/run", "SDL_AUDIODRIVER=" + m_driver};
}

void PulseServer::UseInThisProcess() const {
  for (const std::string& e : ClientEnvironment()) {
    const auto eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
}

std::vector<std::string> PulseServer::List(const std::string& what) const {
  bool ok = false;
  std::istringstream text(Pactl("list short " + what, &ok));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string PulseServer::Describe(const std::string& what) const {
  bool ok = false;
  return Pactl("list " + what, &ok);
}

std::vector<std::string> PulseServer::OtherClients() const {
  std::vector<std::string> others;
  for (const std::string& line : List("clients")) {
    if (line.find("pactl") != std::string::npos || line.find("pacat") != std::string::npos) continue;
    const std::string program = line.substr(line.find_last_of(" \t") + 1);
    if (program == "pipewire" || program == "wireplumber" || program == "pipewire-pulse") continue;
    others.push_back(line);
  }
  return others;
}

void PulseServer::StartRecording() {
  m_recorder = Spawn({"parec", "-d", "alarm.monitor", "--raw", "--format=s16le", "--rate=" + std::to_string(kRate),
                      "--channels=" + std::to_string(kChannels),
                      // PipeWire would run its whole graph at the recorder's latency.
                      m_kind == Kind::PipeWire ? "--latency-msec=100" : "--latency-msec=20"},
                     m_dir + "/recorded.raw");
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  // A tenth of a second of silence written: from here on nothing that reaches the sink is missed.
  const std::size_t tenth = kRate / 10 * kChannels * 2;
  while (Recorded().size() < tenth) {
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("parec did not start recording");
    std::this_thread::sleep_for(20ms);
  }
}

void PulseServer::StopRecording() {
  End(m_recorder);
  m_recorder = -1;
}

std::string PulseServer::Recorded() const {
  std::ifstream in(m_dir + "/recorded.raw", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string PulseServer::Pactl(const std::string& arguments, bool* ok) const {
  const std::string command =
      "PULSE_SERVER=unix:" + m_socket + " HOME=" + m_dir + "/home LC_ALL=C pactl " + arguments + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *ok = false;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *ok = pclose(p) == 0;
  return out;
}

pid_t PulseServer::Spawn(const std::vector<std::string>& argv, const std::string& output) const {
  std::vector<std::string> env = {"HOME=" + m_dir + "/home", "XDG_RUNTIME_DIR=" + m_dir + "/run",
                                  "PULSE_SERVER=unix:" + m_socket,
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_dir + "/run/bus"};
  if (const char* path = getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // setpriv keeps the process id and takes the child along if the test dies without its destructors.
  // A desktop's sound server runs its graph at real-time priority (rtkit); this one and its
  // recorder get a raised one, so that a busy machine starves the program under test, not them.
  // Without the right to raise it (not root), nice says so and runs the command as it is.
  std::vector<std::string> full = {"setpriv", "--pdeathsig", "TERM", "--", "nice", "-n", "-10"};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (m_dir + "/errors.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}
