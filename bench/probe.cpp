// Measures running programs from outside, so that the measuring costs them nothing:
//   cpu      CPU time of processes over equal windows, per tick of a nominal period
//   startup  time from spawning the program to its creature window being mapped
//   period   intervals between the moves of a window, as another X client sees them
//   move     moves the pointer round a circle as a device does, until it is ended
//   owner    whether a selection has an owner (a compositing manager owns _NET_WM_CM_S0)
// Each prints its figures; with --out FILE it also writes them as name=value lines for run.sh.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/uio.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x/x_atoms.h"
#include "platform/x/x_reply.h"
#include "tests/support/roles.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank: the smallest value with at least q of all values at or below it.
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(v.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct CpuSample {
  long long utime = 0;  // clock ticks, all threads
  long long stime = 0;
  long long runNs = 0;   // on-CPU nanoseconds, summed over the threads alive now
  long long slices = 0;  // times a thread was put on a CPU: about one per wake-up
  bool ok = false;
};

CpuSample SampleCpu(int pid) {
  CpuSample s;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return s;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) s.utime = std::stoll(f);
    if (i == 15) s.stime = std::stoll(f);
  }
  const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(taskDir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::istringstream ss(ReadFile(taskDir + "/" + e->d_name + "/schedstat"));
      long long run = 0, wait = 0, slices = 0;
      if (ss >> run >> wait >> slices) {
        s.runNs += run;
        s.slices += slices;
      }
    }
    closedir(d);
  }
  s.ok = true;
  return s;
}

struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> rest;
};

Args Parse(int argc, char** argv, int from) {
  Args a;
  for (int i = from; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) a.rest.push_back(argv[i]);
      break;
    }
    if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      a.options[arg.substr(2)] = argv[++i];
    } else {
      a.rest.push_back(arg);
    }
  }
  return a;
}

double Option(const Args& a, const std::string& name, double fallback) {
  auto it = a.options.find(name);
  return it == a.options.end() ? fallback : std::stod(it->second);
}

void WriteOut(const Args& a, const std::vector<std::pair<std::string, double>>& values) {
  auto it = a.options.find("out");
  if (it == a.options.end()) return;
  std::ofstream out(it->second, std::ios::app);
  for (const auto& [name, value] : values) out << name << "=" << value << "\n";
}

// cpu [--windows N] [--seconds S] [--tick-ms T] [--unit NAME] NAME=PID...
// CPU per tick is the CPU time over a window divided by the window's length in nominal ticks;
// --tick-ms 1000 --unit s gives the figures a second.
int Cpu(const Args& a) {
  const int windows = static_cast<int>(Option(a, "windows", 3));
  const double seconds = Option(a, "seconds", 10);
  const double tickMs = Option(a, "tick-ms", 10);
  const std::string unit = a.options.count("unit") ? a.options.at("unit") : "tick";
  struct Target {
    std::string name;
    int pid;
    std::vector<double> run, ticks, user, sys, slices;
  };
  std::vector<Target> targets;
  for (const std::string& t : a.rest) {
    const std::size_t eq = t.find('=');
    targets.push_back(Target{t.substr(0, eq), std::stoi(t.substr(eq + 1)), {}, {}, {}, {}, {}});
  }
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  // The first process against each other one, window by window.
  std::vector<std::vector<double>> ratios(targets.size());
  for (int w = 0; w < windows; ++w) {
    std::vector<CpuSample> before;
    const auto start = Clock::now();
    for (auto& t : targets) before.push_back(SampleCpu(t.pid));
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double nominalTicks = elapsedMs / tickMs;
    std::printf("  window %d (%.2f s):", w + 1, elapsedMs / 1000);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      Target& t = targets[i];
      const CpuSample after = SampleCpu(t.pid);
      if (!after.ok || !before[i].ok) {
        std::fprintf(stderr, "probe: process %d is gone\n", t.pid);
        return 1;
      }
      const double tickMsUser = (after.utime - before[i].utime) * 1000.0 / hz / nominalTicks;
      const double tickMsSys = (after.stime - before[i].stime) * 1000.0 / hz / nominalTicks;
      t.run.push_back((after.runNs - before[i].runNs) / 1e6 / nominalTicks);
      t.user.push_back(tickMsUser);
      t.sys.push_back(tickMsSys);
      t.ticks.push_back(tickMsUser + tickMsSys);
      t.slices.push_back(static_cast<double>(after.slices - before[i].slices) / nominalTicks);
      std::printf("  %s %.4f ms (utime+stime %.4f)", t.name.c_str(), t.run.back(), t.ticks.back());
    }
    for (std::size_t i = 1; i < targets.size(); ++i) ratios[i].push_back(targets[0].run.back() / targets[i].run.back());
    std::printf("\n");
  }
  std::vector<std::pair<std::string, double>> out;
  for (const Target& t : targets) {
    std::printf(
        "  median %-6s on-CPU %.4f ms/%s | utime+stime %.4f ms/%s (user %.4f, system %.4f) | "
        "%.2f wake-ups/%s\n",
        t.name.c_str(), Median(t.run), unit.c_str(), Median(t.ticks), unit.c_str(), Median(t.user), Median(t.sys),
        Median(t.slices), unit.c_str());
    out.emplace_back(t.name + "_cpu", Median(t.run));
    out.emplace_back(t.name + "_ticks", Median(t.ticks));
    out.emplace_back(t.name + "_user", Median(t.user));
    out.emplace_back(t.name + "_sys", Median(t.sys));
    out.emplace_back(t.name + "_wakeups", Median(t.slices));
  }
  for (std::size_t i = 1; i < targets.size(); ++i) {
    std::printf("  median ratio %s/%s (same windows) %.3f\n", targets[0].name.c_str(), targets[i].name.c_str(),
                Median(ratios[i]));
    out.emplace_back("ratio_" + targets[i].name, Median(ratios[i]));
  }
  WriteOut(a, out);
  return 0;
}

std::string Role(xcb_connection_t* c, xcb_window_t w, xcb_atom_t role) {
  auto r = pom::x::Take(xcb_get_property_reply(c, xcb_get_property(c, 0, w, role, XCB_ATOM_STRING, 0, 64), nullptr));
  if (!r) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

// startup [--runs N] [--role R] [--timeout-ms T] -- PROGRAM ARGS...
// The clock starts just before the spawn and stops when the server reports the map of the
// window with the role: all of exec, linking, toolkit start-up and the program's set-up.
int Startup(const Args& a) {
  const int runs = static_cast<int>(Option(a, "runs", 10));
  const double timeoutMs = Option(a, "timeout-ms", 10000);
  const std::string wanted = a.options.count("role") ? a.options.at("role") : kCreature;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("probe: no X display\n", stderr);
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t role = pom::x::InternAtom(c, "WM_WINDOW_ROLE");
  std::vector<char*> argv;
  for (const std::string& s : a.rest) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    // Events of the previous run are not this run's.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "probe: cannot start %s\n", argv[0]);
      return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    double ms = -1;
    const int fd = xcb_get_file_descriptor(c);
    while (ms < 0) {
      const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (waited > timeoutMs) break;
      xcb_generic_event_t* e = xcb_poll_for_event(c);
      if (!e) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
        continue;
      }
      const auto at = Clock::now();
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
        if (Role(c, w, role) == wanted) ms = std::chrono::duration<double, std::milli>(at - start).count();
      }
      free(e);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (ms < 0) {
      std::fprintf(stderr, "probe: run %d: no window with role %s within %.0f ms\n", run + 1, wanted.c_str(),
                   timeoutMs);
      return 1;
    }
    times.push_back(ms);
    std::printf("  start %2d: %.1f ms\n", run + 1, ms);
  }
  xcb_disconnect(c);
  std::printf("  median %.1f ms, min %.1f ms, max %.1f ms over %d starts\n", Median(times),
              *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()), runs);
  WriteOut(a, {{"startup_ms", Median(times)}});
  return 0;
}

// The RECORD extension, spoken directly (its client library is not needed for one request kind).
xcb_extension_t g_record{"RECORD", 0};

constexpr uint8_t kConfigureWindow = 12;
constexpr uint16_t kStackMode = 0x40;
constexpr uint8_t kFromClientTime = 0x02;

unsigned SendRecord(xcb_connection_t* c, uint8_t minor, void* body, std::size_t size, bool reply) {
  iovec parts[3];
  parts[2].iov_base = body;
  parts[2].iov_len = size;
  const xcb_protocol_request_t request{1, &g_record, minor, static_cast<uint8_t>(reply ? 0 : 1)};
  static_cast<uint8_t*>(body)[1] = minor;
  return xcb_send_request(c, reply ? 0 : XCB_REQUEST_CHECKED, parts + 2, &request);
}

bool CheckRecord(xcb_connection_t* c, unsigned sequence, const char* what) {
  xcb_void_cookie_t cookie{sequence};
  if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
    std::fprintf(stderr, "probe: RECORD %s failed (error %d)\n", what, e->error_code);
    free(e);
    return false;
  }
  return true;
}

// Records the raises of the client that owns the window (ConfigureWindow requests with a
// stacking mode): one per swaying tick, moving or not.
// Each is stamped with the server's time of it, in whole milliseconds. Returns false when the
// server has no RECORD extension.
class TickRecorder {
 public:
  bool Start(xcb_connection_t* control, xcb_window_t clientResource) {
    m_control = control;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(control, &g_record);
    if (!ext || !ext->present) return false;
    m_data = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_data) || !xcb_get_extension_data(m_data, &g_record)->present) return false;
    m_context = xcb_generate_id(control);
    struct {
      uint8_t major, minor;
      uint16_t length;
      uint32_t context;
      uint8_t elementHeader, pad0;
      uint16_t pad1;
      uint32_t clients, ranges;
      uint32_t client;
      uint8_t range[24];
    } create{};
    static_assert(sizeof(create) == 48);
    create.context = m_context;
    // Each request comes with the server's time of it: the server holds recorded data back until
    // it next writes to some client, and requests that want no reply make it write nothing.
    create.elementHeader = kFromClientTime;
    create.clients = 1;
    create.ranges = 1;
    create.client = clientResource;
    create.range[0] = kConfigureWindow;  // core requests, first and last
    create.range[1] = kConfigureWindow;
    if (!CheckRecord(control, SendRecord(control, 1, &create, sizeof create, false), "CreateContext")) return false;
    struct {
      uint8_t major, minor;
      uint16_t length;
      uint32_t context;
    } enable{0, 0, 0, m_context};
    const unsigned sequence = SendRecord(m_data, 5, &enable, sizeof enable, true);
    xcb_flush(m_data);
    m_thread = std::thread([this, sequence] { Read(sequence); });
    return true;
  }

  // Ends the recording: the server answers the data connection with its end of data.
  std::vector<Clock::time_point> Stop() {
    struct {
      uint8_t major, minor;
      uint16_t length;
      uint32_t context;
    } request{0, 0, 0, m_context};
    CheckRecord(m_control, SendRecord(m_control, 6, &request, sizeof request, false), "DisableContext");
    m_thread.join();
    CheckRecord(m_control, SendRecord(m_control, 7, &request, sizeof request, false), "FreeContext");
    xcb_disconnect(m_data);
    return m_stamps;
  }

  int Batched() const { return m_batched; }

 private:
  void Read(unsigned sequence) {
    for (;;) {
      xcb_generic_error_t* error = nullptr;
      auto held = pom::x::Take(static_cast<uint8_t*>(xcb_wait_for_reply(m_data, sequence, &error)));
      pom::x::Take(error);
      const uint8_t* reply = held.get();
      if (!reply) return;
      const uint8_t category = reply[1];
      uint32_t words;
      std::memcpy(&words, reply + 4, 4);
      if (category == 1) {  // from the client: the recorded requests, each with its length
        const uint8_t* request = reply + 32;
        const uint8_t* end = request + static_cast<std::size_t>(words) * 4;
        int raises = 0;
        while (request + 16 <= end) {
          uint32_t ms = 0;
          uint16_t length = 0;
          uint16_t mask = 0;
          std::memcpy(&ms, request, 4);
          request += 4;
          std::memcpy(&length, request + 2, 2);
          std::memcpy(&mask, request + 8, 2);
          if (length == 0) break;
          if (request[0] == kConfigureWindow && (mask & kStackMode)) {
            m_stamps.push_back(Clock::time_point(std::chrono::milliseconds(ms)));
            ++raises;
          }
          request += static_cast<std::size_t>(length) * 4;
        }
        if (raises > 1) m_batched += raises - 1;
      }
      if (category == 5) return;  // end of data
    }
  }

  xcb_connection_t* m_control = nullptr;
  xcb_connection_t* m_data = nullptr;
  uint32_t m_context = 0;
  std::thread m_thread;
  std::vector<Clock::time_point> m_stamps;
  int m_batched = 0;
};

struct Spread {
  double mean, p50, p90, p99, p999, max;
};

Spread SpreadOf(const std::vector<Clock::time_point>& stamps) {
  std::vector<double> intervals;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    intervals.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
  }
  if (intervals.empty()) return Spread{0, 0, 0, 0, 0, 0};
  const double mean = std::chrono::duration<double, std::milli>(stamps.back() - stamps.front()).count() /
                      static_cast<double>(intervals.size());
  return Spread{mean,
                Percentile(intervals, 0.5),
                Percentile(intervals, 0.9),
                Percentile(intervals, 0.99),
                Percentile(intervals, 0.999),
                *std::max_element(intervals.begin(), intervals.end())};
}

// period --window ID [--seconds S]
// Two views of the same seconds, both from other X connections: the creature's raises as the
// RECORD extension reports them (one per tick, moving or not), and the
// ConfigureNotify events for its window (one per tick that moves it: near the ends of the sway
// the truncated shift repeats, so some ticks do not move it and their interval reads double).
int Period(const Args& a) {
  const double seconds = Option(a, "seconds", 30);
  const auto window = static_cast<xcb_window_t>(std::stoul(a.options.at("window"), nullptr, 0));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("probe: no X display\n", stderr);
    return 1;
  }
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  TickRecorder recorder;
  const bool recording = recorder.Start(c, window);
  if (!recording) std::puts("  (no RECORD extension: the ticks are read from the moves alone)");
  const int fd = xcb_get_file_descriptor(c);
  std::vector<Clock::time_point> stamps;
  stamps.reserve(static_cast<std::size_t>(seconds * 200));
  int restacks = 0;
  int lastX = INT32_MIN;
  int lastY = INT32_MIN;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      if (xcb_connection_has_error(c)) break;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    const auto at = Clock::now();
    if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
      const auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
      if (n->window == window) {
        stamps.push_back(at);
        if (n->x == lastX && n->y == lastY) ++restacks;
        lastX = n->x;
        lastY = n->y;
      }
    }
    free(e);
  }
  const std::vector<Clock::time_point> ticks = recording ? recorder.Stop() : std::vector<Clock::time_point>{};
  xcb_disconnect(c);
  std::vector<std::pair<std::string, double>> out;
  if (recording) {
    const Spread t = SpreadOf(ticks);
    std::printf("  ticks (raises via RECORD, the server's times in 1 ms steps): %zu in %.0f s, %.1f per second%s\n",
                ticks.size(), seconds, ticks.size() / seconds, recorder.Batched() ? " (some arrived together)" : "");
    std::printf("    period mean %.2f ms, p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms\n", t.mean,
                t.p50, t.p90, t.p99, t.p999, t.max);
    out.insert(
        out.end(),
        {{"period_p50", t.p50}, {"period_p99", t.p99}, {"period_max", t.max}, {"period_rate", ticks.size() / seconds}});
  }
  const Spread m = SpreadOf(stamps);
  std::printf("  moves (ConfigureNotify): %zu in %.0f s, %.1f per second (%d in place)\n", stamps.size(), seconds,
              stamps.size() / seconds, restacks);
  std::printf("    interval mean %.2f ms, p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms\n", m.mean,
              m.p50, m.p90, m.p99, m.p999, m.max);
  out.insert(out.end(), {{"move_p50", m.p50}, {"move_p99", m.p99}, {"move_rate", stamps.size() / seconds}});
  if (!recording) {
    out.insert(out.end(), {{"period_p50", m.p50},
                           {"period_p99", m.p99},
                           {"period_max", m.max},
                           {"period_rate", stamps.size() / seconds}});
  }
  WriteOut(a, out);
  return 0;
}

}  // namespace

// move [--cx X] [--cy Y] [--radius R]
// Absolute motion by the XTEST extension at 125 Hz, as a mouse reports, once round the circle a
// second: the raw input of a device, which every program that watches the pointer hears.
int Move(const Args& a) {
  const int cx = static_cast<int>(Option(a, "cx", 220));
  const int cy = static_cast<int>(Option(a, "cy", 220));
  const double radius = Option(a, "radius", 120);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fputs("probe: no X display\n", stderr);
    return 1;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  static xcb_extension_t xtest{"XTEST", 0};
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (long step = 0;; ++step) {
    next.tv_nsec += 8000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    const double angle = 2 * M_PI * static_cast<double>(step % 125) / 125;
    const auto x = static_cast<int16_t>(cx + std::lround(radius * std::cos(angle)));
    const auto y = static_cast<int16_t>(cy + std::lround(radius * std::sin(angle)));
    // FakeInput: a motion (detail 0: absolute) at once, on the root.
    uint8_t body[36] = {};
    body[4] = XCB_MOTION_NOTIFY;
    std::memcpy(body + 12, &root, 4);
    std::memcpy(body + 24, &x, 2);
    std::memcpy(body + 26, &y, 2);
    iovec part{body, sizeof body};
    const xcb_protocol_request_t request{1, &xtest, 2, 1};
    xcb_send_request(c, 0, &part, &request);
    if (xcb_flush(c) <= 0) return 0;
  }
}

// owner NAME: exits 0 when the selection has an owner, 1 when it has none.
int Owner(const Args& a) {
  if (a.rest.empty()) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  auto r = pom::x::Take(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, pom::x::InternAtom(c, a.rest[0].c_str())), nullptr));
  const bool owned = r && r->owner != XCB_NONE;
  xcb_disconnect(c);
  return owned ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: probe cpu|startup|period|move|owner ...\n", stderr);
    return 2;
  }
  const std::string command = argv[1];
  const Args a = Parse(argc, argv, 2);
  if (command == "cpu") return Cpu(a);
  if (command == "startup") return Startup(a);
  if (command == "period") return Period(a);
  if (command == "move") return Move(a);
  if (command == "owner") return Owner(a);
  std::fprintf(stderr, "probe: unknown command %s\n", command.c_str());
  return 2;
}
