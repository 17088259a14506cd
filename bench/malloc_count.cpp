// Counts the heap allocations of a running program by the code that asked for them, loaded with
// LD_PRELOAD. SIGUSR1 opens a counting window, SIGUSR2 closes it; the counts of window N are
// written to $POM_MALLOC_OUT.N at the next allocation or tick after the close (not inside the
// signal handler, where the symbol look-ups are not allowed) or at the next wait of the event
// loop. A tick is one raise (an xcb_configure_window with a stacking mode): the creature raises
// itself once per swaying tick.
//
// Each allocation is charged to its call stack with the allocator's own frames (this file,
// libc, libstdc++) taken off: the first frame left names the library that asked, and the stack
// shows whether the program's own code led there.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr int kDepth = 8;      // frames kept per site, after the allocator's
constexpr int kRawDepth = 24;  // frames unwound
constexpr int kSites = 4096;   // distinct stacks kept
constexpr int kObjects = 256;  // loaded objects known

struct Site {
  uintptr_t pcs[kDepth];
  uint64_t count;
  uint64_t bytes;
  bool mainThread;
  bool used;
};

struct Object {
  uintptr_t begin, end;
  const char* name;
  bool allocator;  // libc, libstdc++ or this file: not the asker
  bool program;    // the executable itself
};

Site g_sites[kSites];
Object g_objects[kObjects];
int g_objectCount = 0;
std::atomic<bool> g_counting{false};
std::atomic<bool> g_dumpWanted{false};
std::atomic<bool> g_objectsStale{true};
std::atomic<uint64_t> g_ticks{0};
std::atomic<uint64_t> g_total{0};
std::atomic<uint64_t> g_lost{0};
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
timespec g_start{}, g_stop{};
int g_window = 0;
thread_local bool t_inHook = false;
char g_exe[512];
pid_t g_pid;

using ConfigureWindow = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t, uint16_t, const void*);
using Poll = int (*)(pollfd*, nfds_t, int);
using PPoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
ConfigureWindow g_realConfigureWindow = nullptr;
Poll g_realPoll = nullptr;
PPoll g_realPPoll = nullptr;

int AddObject(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g_exe;
  const bool program = !(info->dlpi_name && info->dlpi_name[0]);
  const bool allocator = std::strstr(name, "libc.so") || std::strstr(name, "libstdc++") ||
                         std::strstr(name, "malloc_count") || std::strstr(name, "libgcc_s");
  for (int i = 0; i < info->dlpi_phnum && g_objectCount < kObjects; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    g_objects[g_objectCount++] = Object{begin, begin + ph.p_memsz, name, allocator, program};
  }
  return 0;
}

const Object* ObjectOf(uintptr_t pc) {
  for (int pass = 0; pass < 2; ++pass) {
    if (g_objectsStale.exchange(false)) {
      g_objectCount = 0;
      dl_iterate_phdr(AddObject, nullptr);
    }
    for (int i = 0; i < g_objectCount; ++i) {
      if (pc >= g_objects[i].begin && pc < g_objects[i].end) return &g_objects[i];
    }
    g_objectsStale = true;  // loaded since: look again
  }
  return nullptr;
}

void Lock() {
  while (g_lock.test_and_set(std::memory_order_acquire)) {
  }
}
void Unlock() { g_lock.clear(std::memory_order_release); }

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void Dump() {
  const char* base = std::getenv("POM_MALLOC_OUT");
  char path[1024];
  if (base) std::snprintf(path, sizeof path, "%s.%d", base, g_window);
  FILE* out = base ? std::fopen(path, "w") : stderr;
  if (!out) return;
  const double ms = (g_stop.tv_sec - g_start.tv_sec) * 1e3 + (g_stop.tv_nsec - g_start.tv_nsec) / 1e6;
  std::fprintf(out, "window_ms %.1f\nticks %llu\nallocations %llu\nlost %llu\n", ms,
               static_cast<unsigned long long>(g_ticks.load()), static_cast<unsigned long long>(g_total.load()),
               static_cast<unsigned long long>(g_lost.load()));
  Lock();
  for (const Site& s : g_sites) {
    if (!s.used) continue;
    std::fprintf(out, "site %llu %llu %s", static_cast<unsigned long long>(s.count),
                 static_cast<unsigned long long>(s.bytes), s.mainThread ? "main" : "other");
    for (uintptr_t pc : s.pcs) {
      if (!pc) break;
      const Object* o = ObjectOf(pc);
      Dl_info info{};
      if (o && o->program) {
        // The program's own functions are not in the dynamic symbol table: addr2line names them.
        Dl_info base{};
        dladdr(reinterpret_cast<void*>(pc), &base);
        std::fprintf(out, " program@0x%lx",
                     static_cast<unsigned long>(pc - reinterpret_cast<uintptr_t>(base.dli_fbase) - 1));
      } else if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_sname) {
        std::fprintf(out, " %s:%s", BaseName(info.dli_fname), info.dli_sname);
      } else {
        std::fprintf(out, " %s@0x%lx", o ? BaseName(o->name) : "?",
                     static_cast<unsigned long>(pc - reinterpret_cast<uintptr_t>(info.dli_fbase)));
      }
    }
    std::fputc('\n', out);
  }
  Unlock();
  if (out != stderr) std::fclose(out);
}

void DumpIfWanted() {
  if (g_dumpWanted.load(std::memory_order_relaxed) && !t_inHook) {
    t_inHook = true;
    if (g_dumpWanted.exchange(false)) Dump();
    t_inHook = false;
  }
}

void Record(size_t size) {
  DumpIfWanted();
  if (!g_counting.load(std::memory_order_relaxed) || t_inHook) return;
  t_inHook = true;
  g_total.fetch_add(1, std::memory_order_relaxed);
  void* raw[kRawDepth];
  const int n = backtrace(raw, kRawDepth);
  const bool mainThread = static_cast<pid_t>(syscall(SYS_gettid)) == g_pid;
  Lock();
  uintptr_t pcs[kDepth] = {};
  int kept = 0;
  bool asker = false;
  for (int i = 0; i < n && kept < kDepth; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(raw[i]);
    if (!asker) {
      const Object* o = ObjectOf(pc);
      if (o && o->allocator) continue;
      asker = true;
    }
    pcs[kept++] = pc;
  }
  uint64_t hash = 1469598103934665603ull;
  for (uintptr_t pc : pcs) hash = (hash ^ pc) * 1099511628211ull;
  bool stored = false;
  for (int probe = 0; probe < kSites; ++probe) {
    Site& s = g_sites[(hash + static_cast<uint64_t>(probe)) % kSites];
    if (!s.used) {
      std::memcpy(s.pcs, pcs, sizeof pcs);
      s.used = true;
      s.mainThread = mainThread;
    } else if (std::memcmp(s.pcs, pcs, sizeof pcs) != 0 || s.mainThread != mainThread) {
      continue;
    }
    ++s.count;
    s.bytes += size;
    stored = true;
    break;
  }
  Unlock();
  if (!stored) g_lost.fetch_add(1, std::memory_order_relaxed);
  t_inHook = false;
}

void OnSignal(int signal) {
  if (signal == SIGUSR1) {
    for (Site& s : g_sites) s = Site{};
    g_ticks = 0;
    g_total = 0;
    g_lost = 0;
    clock_gettime(CLOCK_MONOTONIC, &g_start);
    ++g_window;
    g_counting = true;
  } else {
    g_counting = false;
    clock_gettime(CLOCK_MONOTONIC, &g_stop);
    g_dumpWanted = true;
  }
}

__attribute__((constructor)) void Init() {
  g_pid = getpid();
  const ssize_t n = readlink("/proc/self/exe", g_exe, sizeof g_exe - 1);
  g_exe[n > 0 ? n : 0] = '\0';
  // The first unwinding loads the unwinder, which allocates: done here, before any window.
  t_inHook = true;
  void* warm[4];
  backtrace(warm, 4);
  t_inHook = false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  Record(size);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Record(count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  Record(size);
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  Record(size);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Record(size);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  Record(size);
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

xcb_void_cookie_t xcb_configure_window(xcb_connection_t* c, xcb_window_t window, uint16_t mask, const void* values) {
  if (!g_realConfigureWindow) {
    g_realConfigureWindow = reinterpret_cast<ConfigureWindow>(dlsym(RTLD_NEXT, "xcb_configure_window"));
  }
  if ((mask & XCB_CONFIG_WINDOW_STACK_MODE) && g_counting.load(std::memory_order_relaxed)) {
    g_ticks.fetch_add(1, std::memory_order_relaxed);
  }
  DumpIfWanted();
  return g_realConfigureWindow(c, window, mask, values);
}

// The event loop's and libxcb's waits: a normal context for writing the counts even when
// nothing allocates (a hidden creature reads no pointer).
int poll(pollfd* fds, nfds_t count, int timeout) {
  if (!g_realPoll) g_realPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  DumpIfWanted();
  return g_realPoll(fds, count, timeout);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  if (!g_realPPoll) g_realPPoll = reinterpret_cast<PPoll>(dlsym(RTLD_NEXT, "ppoll"));
  DumpIfWanted();
  return g_realPPoll(fds, count, timeout, mask);
}

}  // extern "C"
