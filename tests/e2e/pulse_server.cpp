#include "tests/e2e/pulse_server.h"

#include <fcntl.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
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

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace

PulseServer::PulseServer(Kind kind, std::string sdlDriver, int sinkChannels)
    : m_kind(kind), m_driver(std::move(sdlDriver)), m_channels(sinkChannels) {
  try {
    Prepare();
    Start();
  } catch (...) {
    // No destructor runs for what did not start: the servers end here, the directory with its
    // member.
    End();
    throw;
  }
}

void PulseServer::Prepare() {
  std::filesystem::create_directory(m_dir + "/run");
  std::filesystem::create_directory(m_dir + "/home");
  std::filesystem::permissions(m_dir + "/run", std::filesystem::perms::owner_all);
  if (m_kind == Kind::PulseAudio) {
    m_socket = m_dir + "/run/native";
  } else {
    m_socket = m_dir + "/run/pulse/native";
    // The session manager will not run without a session bus.
    m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + m_dir + "/run/bus"},
                  m_dir + "/bus.log");
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    while (!std::filesystem::exists(m_dir + "/run/bus")) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the session bus did not start");
      std::this_thread::sleep_for(10ms);
    }
    // Its graph runs in large steps, as a loaded machine would otherwise make it skip.
    std::filesystem::create_directories(m_dir + "/home/.config/pipewire/pipewire.conf.d");
    std::ofstream(m_dir + "/home/.config/pipewire/pipewire.conf.d/quantum.conf")
        << "context.properties = { default.clock.quantum = 4096 default.clock.min-quantum = 2048 }\n";
  }
}

void PulseServer::Start() {
  // What a killed server left behind would answer nothing.
  std::error_code ec;
  std::filesystem::remove(m_socket, ec);
  std::filesystem::remove(m_dir + "/run/pipewire-0", ec);
  const std::string sink = "module-null-sink sink_name=alarm channels=" + std::to_string(m_channels) +
                           (m_channels == 1 ? " channel_map=mono" : "");
  if (m_kind == Kind::PulseAudio) {
    // Anonymous access: its clients have homes of their own and so no cookie. Stream-restore
    // keeps each role's volume, as on a desktop.
    m_servers.push_back(Spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket, "-L", sink, "-L", "module-stream-restore"},
        m_dir + "/server.log"));
    WaitForAnswer();
  } else {
    const auto end = std::chrono::steady_clock::now() + kGiveUp;
    m_servers.push_back(Spawn({"pipewire"}, m_dir + "/server.log"));
    while (!std::filesystem::exists(m_dir + "/run/pipewire-0")) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("PipeWire did not start");
      std::this_thread::sleep_for(10ms);
    }
    m_servers.push_back(Spawn({"wireplumber"}, m_dir + "/session.log"));
    m_servers.push_back(Spawn({"pipewire-pulse"}, m_dir + "/pulse.log"));
    WaitForAnswer();
    bool ok = false;
    Pactl("load-module " + sink, &ok);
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

void PulseServer::Kill() {
  for (auto it = m_servers.rbegin(); it != m_servers.rend(); ++it) {
    kill(*it, SIGKILL);
    int status;
    waitpid(*it, &status, 0);
  }
  m_servers.clear();
  StopRecording();
}

void PulseServer::Restart() { Start(); }

void PulseServer::WaitForAnswer() {
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  bool ok = false;
  while (!ok && std::chrono::steady_clock::now() < end) {
    Pactl("info", &ok);
    if (!ok) std::this_thread::sleep_for(20ms);
  }
  if (!ok) throw std::runtime_error("the sound server did not answer");
}

PulseServer::~PulseServer() { End(); }

void PulseServer::End() {
  Stop(m_recorder);
  m_recorder = -1;
  for (auto it = m_servers.rbegin(); it != m_servers.rend(); ++it) Stop(*it);
  m_servers.clear();
  Stop(m_bus);
  m_bus = -1;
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

namespace {

// Runs the main loop until done is set; false when the server has not answered by then.
bool IterateUntil(pa_mainloop* loop, const int& done) {
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  while (done == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (pa_mainloop_iterate(loop, 0, nullptr) == 0) std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

void PulseServer::SetRoleVolume(const std::string& role, double volume, bool mute) const {
  const std::string name = "sink-input-by-media-role:" + role;
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "pom-test");
  struct Done {
    int connected = 0, written = 0, readBack = 0;
    bool matches = false;
  } done;
  pa_context_set_state_callback(
      context,
      [](pa_context* c, void* d) {
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) static_cast<Done*>(d)->connected = 1;
        if (!PA_CONTEXT_IS_GOOD(state)) static_cast<Done*>(d)->connected = -1;
      },
      &done);
  bool ok = pa_context_connect(context, ("unix:" + m_socket).c_str(), PA_CONTEXT_NOFLAGS, nullptr) == 0 &&
            IterateUntil(loop, done.connected) && done.connected > 0;
  pa_ext_stream_restore_info info{};
  info.name = name.c_str();
  pa_channel_map_init_mono(&info.channel_map);
  pa_cvolume_set(&info.volume, 1, static_cast<pa_volume_t>(volume * PA_VOLUME_NORM));
  info.mute = mute ? 1 : 0;
  if (ok) {
    pa_operation* op = pa_ext_stream_restore_write(
        context, PA_UPDATE_REPLACE, &info, 1, 1,
        [](pa_context*, int success, void* d) { static_cast<Done*>(d)->written = success ? 1 : -1; }, &done);
    ok = op && IterateUntil(loop, done.written) && done.written > 0;
    if (op) pa_operation_unref(op);
  }
  // Read back: PipeWire's session manager takes the entry over its own link; once it reads as
  // written, a new stream gets it.
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  while (ok && !done.matches) {
    done.readBack = 0;
    struct Look {
      Done* done;
      const pa_ext_stream_restore_info* wanted;
    } look{&done, &info};
    pa_operation* op = pa_ext_stream_restore_read(
        context,
        [](pa_context*, const pa_ext_stream_restore_info* i, int eol, void* d) {
          auto* l = static_cast<Look*>(d);
          if (eol) {
            l->done->readBack = 1;
            return;
          }
          if (std::string(i->name) == l->wanted->name && (i->mute != 0) == (l->wanted->mute != 0) &&
              pa_cvolume_max(&i->volume) == pa_cvolume_max(&l->wanted->volume)) {
            l->done->matches = true;
          }
        },
        &look);
    ok = op && IterateUntil(loop, done.readBack);
    if (op) pa_operation_unref(op);
    if (done.matches || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(20ms);
  }
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  if (!ok || !done.matches) throw std::runtime_error("the server did not take the volume of the role " + role);
}

void PulseServer::StartRecording() {
  m_recorder = Spawn({"parec", "-d", "alarm.monitor", "--raw", "--format=s16le", "--rate=" + std::to_string(kRate),
                      "--channels=" + std::to_string(m_channels),
                      // PipeWire would run its whole graph at the recorder's latency.
                      m_kind == Kind::PipeWire ? "--latency-msec=100" : "--latency-msec=20"},
                     m_dir + "/recorded.raw");
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  // A tenth of a second of silence written: from here on nothing that reaches the sink is missed.
  const std::size_t tenth = static_cast<std::size_t>(kRate / 10 * m_channels * 2);
  while (Recorded().size() < tenth) {
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("parec did not start recording");
    std::this_thread::sleep_for(20ms);
  }
}

void PulseServer::StopRecording() {
  Stop(m_recorder);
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
