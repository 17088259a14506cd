// The creature's tick on the headless backend, timed with Google Benchmark, and its heap
// allocations counted with a counting global operator new (and malloc, which it calls).
// The benchmarks run inside the creature's own modal loop, as the program's ticks do: each
// iteration fires the tick timer the way a backend does (input::TimerFired, then the message
// dispatch to CCreatureDlg::OnTimer) and delivers whatever the tick posted. The headless
// backend stands for the window system, so what is counted is the program's own code and the
// portable platform layer; the X side is counted on the real program by malloc_count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "creature/creature_dlg.h"
#include "creature/sway.h"
#include "platform/dispatch.h"
#include "platform/headless/headless_backend.h"
#include "platform/input.h"
#include "platform/win_app.h"

namespace {

std::atomic<std::uint64_t> g_news{0};
std::atomic<std::uint64_t> g_mallocs{0};

void* Allocate(std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  const auto a = static_cast<std::size_t>(alignment);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The C allocator too, for code that calls it directly; glibc's own entry points do the work.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
}

namespace {

struct World {
  pom::headless::HeadlessBackend ui;
  CWinApp app;
  CCreatureDlg dialog;
};

World* g_world = nullptr;

struct PerTick {
  double news = -1;
  double mallocs = -1;
};
PerTick g_swaying, g_hidden;

void OneTick(HWND w) {
  pom::input::TimerFired(w, TIMER_TICK);
  while (pom::DispatchOnePosted()) {
  }
}

// Runs the ticks of a benchmark and reports the allocations of its loop alone.
void TickLoop(benchmark::State& state, PerTick* result) {
  HWND w = g_world->dialog.GetSafeHwnd();
  // Whatever is made once (on the first ticks) is not the steady state.
  for (int i = 0; i < 200; ++i) OneTick(w);
  const std::uint64_t news = g_news.load();
  const std::uint64_t mallocs = g_mallocs.load();
  for (auto _ : state) OneTick(w);
  const double n = static_cast<double>(state.iterations());
  result->news = static_cast<double>(g_news.load() - news) / n;
  result->mallocs = static_cast<double>(g_mallocs.load() - mallocs) / n;
  state.counters["new/tick"] = result->news;
  state.counters["malloc/tick"] = result->mallocs;
}

// The pure placement step, over a whole sway period and the screen's edges; with dodging set, the
// pointer touched the body since the last tick.
void BM_ComputeSway(benchmark::State& state) {
  const CRect screen(0, 0, 1024, 768);
  const CRect stored(512, 384, 569, 441);
  const bool dodging = state.range(0) != 0;
  const POINT pointer = dodging ? POINT{540, 420} : POINT{0, 0};
  int t = 0;
  for (auto _ : state) {
    t = NextTick(t);
    SwayResult r = ComputeSway(t, stored, pointer, dodging ? 1 : 0, screen);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ComputeSway)->ArgName("dodging")->Arg(0)->Arg(1);

// The whole swaying tick: raise, read the pointer, sway, move, through the dispatch.
void BM_TickSwaying(benchmark::State& state) { TickLoop(state, &g_swaying); }
BENCHMARK(BM_TickSwaying);

// The tick while a countdown hides the creature: only the alarm check.
void BM_TickHidden(benchmark::State& state) {
  CCreatureDlg& d = g_world->dialog;
  d.m_waitMinutes = 10;
  d.ArmCountdown();
  TickLoop(state, &g_hidden);
  d.m_alarmTime = 0;
  d.ShowWindow(SW_SHOW);
}
BENCHMARK(BM_TickHidden);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The creature reads its settings from the current directory: an empty one here.
  std::string dir = (std::filesystem::temp_directory_path() / "pom-tick-bench-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
    std::perror("tick_bench: temporary directory");
    return 1;
  }
  int status = 0;
  {
    World world;
    g_world = &world;
    world.app.m_pMainWnd = &world.dialog;
    world.ui.Then([&world] {
      benchmark::RunSpecifiedBenchmarks();
      world.dialog.PostMessage(WM_COMMAND, IDM_EXIT, 0);
    });
    if (world.dialog.DoModal() != 1) status = 1;
    g_world = nullptr;
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  if (g_swaying.news >= 0) {
    std::printf("heap allocations per swaying tick: operator new %.3f, malloc %.3f\n", g_swaying.news,
                g_swaying.mallocs);
  }
  if (g_hidden.news >= 0) {
    std::printf("heap allocations per hidden tick:  operator new %.3f, malloc %.3f\n", g_hidden.news, g_hidden.mallocs);
  }
  return status;
}
