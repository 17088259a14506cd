// What one frame costs each side, program and X server, for the creature and its peers, each
// program alone on an X server of its own, in turn, over several rounds:
//   - the pointer still (parked away from the windows), then moving as a device moves it (XTest
//     motion at 125 Hz along a circle away from the creature, so that oneko's cat runs after it);
//   - per nominal 10 ms frame: the program's CPU and wake-ups (all its threads), the server's CPU
//     above what it spends with no program at all (the same pointer, still or moving), and the
//     program's system calls (perf, in a window of their own: counting slows what it counts);
//   - how often the program's windows moved (ConfigureNotify seen on the root), per second;
//   - start to mapped: from the spawn to the server's first MapNotify of any window, the same for
//     every program, with the CPU the program had used by then; and VmHWM at the end.
// Prints a table per figure and writes name=value lines with --out for run.sh's summary.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x/x_reply.h"
#include "tests/support/processes.h"
#include "tests/support/x_session.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kFrameMs = 10;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Run time (ns) and times put on a CPU, summed over the process's threads.
struct Cpu {
  double runNs = 0;
  double slices = 0;
};

Cpu SampleCpu(pid_t pid) {
  Cpu c;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::istringstream ss(ReadFile(dir + "/" + e->d_name + "/schedstat"));
      double run = 0, wait = 0, slices = 0;
      if (ss >> run >> wait >> slices) {
        c.runNs += run;
        c.slices += slices;
      }
    }
    closedir(d);
  }
  return c;
}

double HwmMb(pid_t pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return NAN;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) {
  double m = NAN;
  for (double x : v) m = std::isnan(m) || x < m ? x : m;
  return m;
}

double Max(const std::vector<double>& v) {
  double m = NAN;
  for (double x : v) m = std::isnan(m) || x > m ? x : m;
  return m;
}

// The pointer, moved as a device moves it: absolute XTest motion at 125 Hz, either parked at the
// circle's start or going round it.
class PointerMover {
 public:
  PointerMover(const std::string& display, int cx, int cy, int radius) : m_cx(cx), m_cy(cy), m_radius(radius) {
    m_c = xcb_connect(display.c_str(), nullptr);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_thread = std::thread([this] { Run(); });
  }
  ~PointerMover() {
    m_stop = true;
    m_thread.join();
    xcb_disconnect(m_c);
  }
  void Move(bool on) { m_moving = on; }

 private:
  void Run() {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    double angle = 0;
    int lastX = -1, lastY = -1;
    while (!m_stop) {
      next.tv_nsec += 8'000'000;
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      // Once round a second: about 7 pixels a motion, faster than the cat can settle.
      if (m_moving) angle += 2 * M_PI / 125;
      const int x = m_cx + static_cast<int>(m_radius * std::cos(angle));
      const int y = m_cy + static_cast<int>(m_radius * std::sin(angle));
      if (x == lastX && y == lastY) continue;
      lastX = x;
      lastY = y;
      xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 0);
      xcb_flush(m_c);
    }
  }

  int m_cx, m_cy, m_radius;
  xcb_connection_t* m_c;
  xcb_window_t m_root;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_moving{false};
  std::thread m_thread;
};

struct Peer {
  std::string name;
  std::vector<std::string> argv;  // empty: no program, the server alone
  bool perf = true;
};

struct Window {
  double programMs = NAN, serverMs = NAN, wakeups = NAN, moves = NAN;
};

struct Figures {
  std::vector<double> programMs[2], serverMs[2], wakeups[2], moves[2], syscalls[2];
  std::vector<double> startMs, startCpuMs, hwmMb;
};

// Watches the root for its children's maps and moves, on a connection of its own.
class RootWatch {
 public:
  explicit RootWatch(const std::string& display) {
    m_c = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
    Sync();
  }
  ~RootWatch() { xcb_disconnect(m_c); }

  void Forget() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) free(e);
  }
  // Waits for the next event of the type until the deadline; its time.
  std::optional<Clock::time_point> Next(uint8_t type, Clock::time_point deadline, int* count = nullptr) {
    const int fd = xcb_get_file_descriptor(m_c);
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        const bool match = (e->response_type & 0x7f) == type;
        free(e);
        if (match && !count) return Clock::now();
        if (match) ++*count;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || xcb_connection_has_error(m_c)) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    }
  }

 private:
  void Sync() { pom::x::Take(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
  xcb_connection_t* m_c;
};

// The program's system calls per frame over the seconds, counted by perf; NaN without it.
double Syscalls(pid_t pid, double seconds, const std::string& dir) {
  static const bool have = HaveCommand("perf");
  if (!have || pid <= 0) return NAN;
  const std::string out = dir + "/perf-" + std::to_string(pid) + ".csv";
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.2f", seconds);
  const std::string ps = std::to_string(pid);
  std::vector<std::string> args{"perf", "stat", "-x,",   "-e", "raw_syscalls:sys_enter", "-o", out, "-p",
                                ps,     "--",   "sleep", secs};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t perf = -1;
  const int failed = posix_spawnp(&perf, "perf", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return NAN;
  int status = 0;
  waitpid(perf, &status, 0);
  std::istringstream in(ReadFile(out));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("raw_syscalls:sys_enter") == std::string::npos) continue;
    char* end = nullptr;
    const double n = std::strtod(line.c_str(), &end);
    if (end == line.c_str()) return NAN;
    return n / (seconds * 1000 / kFrameMs);
  }
  return NAN;
}

struct Options {
  int rounds = 3;
  double seconds = 4;
  int starts = 3;
  std::string out;
  std::vector<Peer> peers;
};

// A window of the seconds: CPU of both sides and the moves seen.
Window Measure(pid_t program, pid_t server, RootWatch& watch, double seconds) {
  watch.Forget();
  const Cpu p0 = program > 0 ? SampleCpu(program) : Cpu{};
  const Cpu s0 = SampleCpu(server);
  const auto start = Clock::now();
  int moves = 0;
  watch.Next(XCB_CONFIGURE_NOTIFY,
             start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)), &moves);
  const Cpu p1 = program > 0 ? SampleCpu(program) : Cpu{};
  const Cpu s1 = SampleCpu(server);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double frames = ms / kFrameMs;
  Window w;
  if (program > 0) {
    w.programMs = (p1.runNs - p0.runNs) / 1e6 / frames;
    w.wakeups = (p1.slices - p0.slices) / frames;
    w.moves = moves / (ms / 1000);
  }
  w.serverMs = (s1.runNs - s0.runNs) / 1e6 / frames;
  return w;
}

void RunSession(const Options& o, const Peer& peer, Figures& f) {
  XSession session(XSession::Options{});
  RootWatch watch(session.Display());
  // The creature sways around the screen's middle; the pointer circles in the upper left.
  PointerMover mover(session.Display(), 220, 220, 120);
  pid_t program = -1;
  if (!peer.argv.empty()) {
    for (int s = 0; s < o.starts; ++s) {
      watch.Forget();
      const auto t0 = Clock::now();
      program = session.StartCommand(peer.argv);
      // A program that draws on the root (xpenguins) maps nothing.
      const auto mapped =
          watch.Next(XCB_MAP_NOTIFY, t0 + (f.startMs.empty() || !std::isnan(f.startMs.back()) ? 5s : 0s));
      f.startMs.push_back(mapped ? std::chrono::duration<double, std::milli>(*mapped - t0).count() : NAN);
      // The CPU it took to get there: steadier than the time on a busy machine.
      f.startCpuMs.push_back(mapped ? SampleCpu(program).runNs / 1e6 : NAN);
      if (s + 1 < o.starts) StopProcess(program);
    }
    // The program's first frames and its font and image loads are not its steady state.
    std::this_thread::sleep_for(1s);
  }
  for (int moving = 0; moving < 2; ++moving) {
    mover.Move(moving);
    std::this_thread::sleep_for(300ms);
    const Window w = Measure(program, session.ServerId(), watch, o.seconds);
    f.programMs[moving].push_back(w.programMs);
    f.serverMs[moving].push_back(w.serverMs);
    f.wakeups[moving].push_back(w.wakeups);
    f.moves[moving].push_back(w.moves);
    f.syscalls[moving].push_back(peer.perf ? Syscalls(program, std::min(2.0, o.seconds), session.Dir().Path()) : NAN);
  }
  if (program > 0) {
    f.hwmMb.push_back(HwmMb(program));
    StopProcess(program);
  }
}

std::string Format(double v, const char* format) {
  if (std::isnan(v)) return "-";
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// "median [min–max]" of the rounds.
std::string Spread(const std::vector<double>& v, const char* format) {
  const double m = Median(v);
  if (std::isnan(m)) return "-";
  return Format(m, format) + " [" + Format(Min(v), format) + "-" + Format(Max(v), format) + "]";
}

std::optional<std::string> Find(const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (n.find('/') != std::string::npos) {
      if (access(n.c_str(), X_OK) == 0) return n;
    } else if (HaveCommand(n)) {
      return n;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string program = ProgramPath();
  std::string floor;
  std::string shaped;
  std::string only;
  std::string before;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rounds")
      o.rounds = std::atoi(argv[i + 1]);
    else if (a == "--seconds")
      o.seconds = std::atof(argv[i + 1]);
    else if (a == "--starts")
      o.starts = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--program")
      program = argv[i + 1];
    else if (a == "--floor")
      floor = argv[i + 1];
    else if (a == "--shaped-floor")
      shaped = argv[i + 1];
    else if (a == "--out")
      o.out = argv[i + 1];
    else if (a == "--before")
      before = argv[i + 1];
    else if (a == "--peers")
      only = "," + std::string(argv[i + 1]) + ",";
    else {
      std::fprintf(
          stderr,
          "usage: frame_cost --floor TICK_FLOOR --shaped-floor SHAPED_FLOOR [--program POM] [--rounds N] [--seconds S] "
          "[--starts N] [--peers NAME,...] [--before OLD_POM] [--out FILE]\n");
      return 2;
    }
  }
  if (floor.empty() || shaped.empty()) {
    std::fputs("frame_cost: --floor and --shaped-floor are needed\n", stderr);
    return 2;
  }
  // The programs start in the sessions' own folders.
  for (std::string* path : {&program, &floor, &shaped, &before}) {
    if (char* full = realpath(path->c_str(), nullptr)) {
      *path = full;
      std::free(full);
    }
  }
  o.peers.push_back(Peer{"none", {}, false});
  o.peers.push_back(Peer{"pom", {program}});
  // Another build of the program, to compare a change's figures in the same rounds.
  if (!before.empty()) o.peers.push_back(Peer{"before", {before}});
  o.peers.push_back(Peer{"floor", {shaped}});
  o.peers.push_back(Peer{"floor-still", {shaped, "still"}});
  o.peers.push_back(Peer{"toolkit", {floor, "window"}, false});
  if (auto oneko = Find({"oneko", "/usr/games/oneko"})) o.peers.push_back(Peer{"oneko", {*oneko, "-time", "10000"}});
  if (auto p = Find({"xpenguins", "/usr/games/xpenguins"})) o.peers.push_back(Peer{"xpenguins", {*p}});
  if (auto p = Find({"xteddy", "/usr/games/xteddy"})) o.peers.push_back(Peer{"xteddy", {*p}});

  // The server alone stays: the others' X server figures are taken above it.
  if (!only.empty()) {
    std::erase_if(o.peers,
                  [&](const Peer& p) { return !p.argv.empty() && only.find("," + p.name + ",") == std::string::npos; });
  }
  std::map<std::string, Figures> figures;
  for (int r = 0; r < o.rounds; ++r) {
    std::printf("  round %d:", r + 1);
    for (const Peer& p : o.peers) {
      std::printf(" %s", p.name.c_str());
      std::fflush(stdout);
      try {
        RunSession(o, p, figures[p.name]);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "\nframe_cost: %s: %s\n", p.name.c_str(), e.what());
        return 1;
      }
    }
    std::printf("\n");
  }

  // The server's own share: what it spends beyond serving the pointer with no program at all.
  const double baseline[2] = {Median(figures["none"].serverMs[0]), Median(figures["none"].serverMs[1])};
  std::vector<std::pair<std::string, double>> out;
  const char* scenario[2] = {"still", "moving"};
  for (int m = 0; m < 2; ++m) {
    std::printf(
        "\n  pointer %s (ms or counts per 10 ms frame; median [min-max] of %d rounds; X server above its "
        "%.4f ms with no program)\n",
        scenario[m], o.rounds, baseline[m]);
    std::printf("    %-12s %-24s %-24s %-10s %-18s %-14s %s\n", "program", "program ms", "X server ms", "total ms",
                "wake-ups", "syscalls", "moves/s");
    for (const Peer& p : o.peers) {
      if (p.argv.empty()) continue;
      Figures& f = figures[p.name];
      std::vector<double> server, total;
      for (std::size_t i = 0; i < f.serverMs[m].size(); ++i) {
        server.push_back(f.serverMs[m][i] - baseline[m]);
        total.push_back(f.programMs[m][i] + server.back());
      }
      std::printf("    %-12s %-24s %-24s %-10s %-18s %-14s %s\n", p.name.c_str(),
                  Spread(f.programMs[m], "%.4f").c_str(), Spread(server, "%.4f").c_str(),
                  Format(Median(total), "%.4f").c_str(), Spread(f.wakeups[m], "%.2f").c_str(),
                  Format(Median(f.syscalls[m]), "%.2f").c_str(), Format(Median(f.moves[m]), "%.1f").c_str());
      const std::string key = p.name + "_" + scenario[m] + "_";
      out.insert(out.end(), {{key + "program", Median(f.programMs[m])},
                             {key + "server", Median(server)},
                             {key + "total", Median(total)},
                             {key + "wakeups", Median(f.wakeups[m])},
                             {key + "syscalls", Median(f.syscalls[m])},
                             {key + "moves", Median(f.moves[m])}});
    }
  }
  std::printf("\n  start to mapped (spawn to the server's first MapNotify; %d starts a round) and VmHWM at the end\n",
              o.starts);
  for (const Peer& p : o.peers) {
    if (p.argv.empty()) continue;
    Figures& f = figures[p.name];
    std::printf("    %-12s start %-26s CPU to mapped %-26s VmHWM %s MB\n", p.name.c_str(),
                (Spread(f.startMs, "%.1f") + " ms").c_str(), (Spread(f.startCpuMs, "%.1f") + " ms").c_str(),
                Format(Median(f.hwmMb), "%.1f").c_str());
    out.insert(out.end(), {{p.name + "_start", Median(f.startMs)},
                           {p.name + "_start_cpu", Median(f.startCpuMs)},
                           {p.name + "_hwm", Median(f.hwmMb)}});
  }
  if (!o.out.empty()) {
    std::ofstream file(o.out, std::ios::app);
    for (const auto& [name, value] : out) {
      if (!std::isnan(value)) file << name << "=" << value << "\n";
    }
  }
  return 0;
}
