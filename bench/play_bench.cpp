// The sound's figures, printed, never asserted: how long CWavePlayer::Play takes to return on
// this (the user-interface) thread for a 1 s, a 15-minute and a 1 GB WAV file, each stopped a
// tenth of a second later, and Stop's; resident memory while a file plays; CPU and wake-ups of
// the whole process before any sound, while a sound plays and after its end. The output is SDL's, as the environment
// chooses (SDL_AUDIODRIVER). The files are made sparse in a temporary folder and removed at the end.
//   play_bench time          the Play figures
//   play_bench rss SECONDS   VmRSS and VmHWM before and while a file of that length plays
//   play_bench idle          CPU and wake-ups over 5 s windows
//   play_bench steps         where a play's start goes, step by step, straight through SDL
//   play_bench make PATH SECONDS   only writes a silent, sparse WAV file of that length
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "platform/mbcs.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_media.h"
#include "sound/wave_player.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A 44.1 kHz 16-bit stereo header for bytes of samples; the samples are a hole in the file.
std::string MakeWave(const fs::path& dir, const std::string& name, std::uint64_t bytes) {
  auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string h = "RIFF";
  u32(h, static_cast<std::uint32_t>(36 + bytes));
  h += "WAVEfmt ";
  u32(h, 16);
  h += std::string("\x01\x00\x02\x00", 4);
  u32(h, 44100);
  u32(h, 44100 * 4);
  h += std::string("\x04\x00\x10\x00", 4);
  h += "data";
  u32(h, static_cast<std::uint32_t>(bytes));
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << h;
  fs::resize_file(path, h.size() + bytes);
  return path.string();
}

constexpr std::uint64_t kSecond = 44100 * 4;

struct Files {
  Files() {
    std::string pattern = (fs::temp_directory_path() / "pom-play-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::exit(1);
    dir = pattern;
  }
  ~Files() { fs::remove_all(dir); }
  fs::path dir;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Pump() {
  while (pom::DispatchOnePosted()) {
  }
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string k;
  long v = 0;
  while (in >> k) {
    if (k == key) {
      in >> v;
      return v;
    }
  }
  return 0;
}

// Run time (ns) and times put on a CPU, of each live thread.
std::map<std::string, std::pair<long long, long long>> Threads() {
  std::map<std::string, std::pair<long long, long long>> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
      long long run = 0, wait = 0, slices = 0;
      if (in >> run >> wait >> slices) out[e->d_name] = {run, slices};
    }
    closedir(d);
  }
  return out;
}

// CPU ms and wake-ups a second of the whole process over a window, posted messages delivered.
void Window(const char* label, double seconds) {
  const auto before = Threads();
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto after = Threads();
  long long run = 0, slices = 0;
  for (const auto& [tid, v] : after) {
    const auto it = before.find(tid);
    run += v.first - (it == before.end() ? 0 : it->second.first);
    slices += v.second - (it == before.end() ? 0 : it->second.second);
  }
  // The window's own loop wakes ten times a second; it is taken off.
  const double loop = 10.0 * seconds;
  std::printf("  %-44s CPU %6.2f ms/s   wake-ups %7.1f /s (less the window's own 10 /s), threads %zu\n", label,
              run / 1e6 / seconds, (static_cast<double>(slices) - loop) / seconds, after.size());
}

int Time() {
  Files files;
  const struct {
    const char* label;
    std::uint64_t bytes;
  } sizes[] = {{"1 s (172 KiB)", kSecond}, {"15 minutes (151 MiB)", 900 * kSecond}, {"1 GB", 1000000000ull}};
  auto& media = *static_cast<pom::sdl::SdlMedia*>(pom::GetMediaBackend());
  CWavePlayer player;
  constexpr int kPlays = 21;
  for (const auto& s : sizes) {
    const std::string path = MakeWave(files.dir, "sound.wav", s.bytes - s.bytes % 4);
    std::vector<double> play, stop;
    for (int i = 0; i < kPlays; ++i) {
      const auto t0 = Clock::now();
      const MCIERROR error = player.Play(nullptr, path.c_str());
      const auto t1 = Clock::now();
      if (error) {
        std::printf("  Play failed with %u\n", static_cast<unsigned>(error));
        return 1;
      }
      // The output starts on a thread of its own: it is let start before the sound is stopped.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Pump();
      const auto t2 = Clock::now();
      player.Stop();
      const auto t3 = Clock::now();
      play.push_back(Ms(t1 - t0));
      stop.push_back(Ms(t3 - t2));
      // An alarm plays with nothing open: the close of the one before, on its own thread, is let
      // through first, or the next play would only be queued behind it.
      const auto end = Clock::now() + std::chrono::seconds(10);
      while (media.OutputsOpen() > 0 && Clock::now() < end) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Pump();
    }
    std::sort(play.begin(), play.end());
    std::sort(stop.begin(), stop.end());
    std::printf("  %-22s Play returns: median %6.2f ms (min %5.2f, max %6.2f); Stop: median %6.2f ms\n", s.label,
                play[kPlays / 2], play.front(), play.back(), stop[kPlays / 2]);
    fs::remove(path);
  }
  return 0;
}

int Rss(double seconds) {
  Files files;
  const std::string path = MakeWave(files.dir, "sound.wav", static_cast<std::uint64_t>(seconds * kSecond));
  const long rss0 = StatusKb("VmRSS:");
  CWavePlayer player;
  if (player.Play(nullptr, path.c_str())) return 1;
  // Half a second in, the 1 s file is still playing; the long one is read on for 5 s more.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Pump();
  const long rssEarly = StatusKb("VmRSS:");
  long rssLate = rssEarly;
  if (seconds > 6) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    rssLate = StatusKb("VmRSS:");
  }
  std::printf("  %6.0f s file: VmRSS before %6.1f MB, playing at 0.5 s %6.1f MB, at 5.5 s %6.1f MB; VmHWM %6.1f MB\n",
              seconds, rss0 / 1024.0, rssEarly / 1024.0, rssLate / 1024.0, StatusKb("VmHWM:") / 1024.0);
  player.Stop();
  return 0;
}

int Idle() {
  Files files;
  const std::string shortFile = MakeWave(files.dir, "short.wav", kSecond);
  const std::string longFile = MakeWave(files.dir, "long.wav", 900 * kSecond);
  auto& media = *static_cast<pom::sdl::SdlMedia*>(pom::GetMediaBackend());
  Window("no sound yet", 5);
  CWavePlayer player;
  player.Play(nullptr, longFile.c_str());
  Window("a 44.1 kHz stereo sound playing", 5);
  player.Stop();
  player.Play(nullptr, shortFile.c_str());
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (media.OutputsOpen() > 0 && Clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Window("after its end, the device still open", 5);
  player.Stop();
  return 0;
}

// What a play's thread does to start an output and later to close it, timed step by step on the
// output the environment chooses: loading SDL (once), starting its audio subsystem (the sound
// server's connection), opening the output (its stream), the first call for frames after the
// unpause, the close and the subsystem's stop. Medians of 11.
int Steps() {
  const auto t0 = Clock::now();
  const pom::sdl::SdlLibrary* sdl = pom::sdl::Sdl();
  const double load = Ms(Clock::now() - t0);
  if (!sdl) return 1;
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct First {
    Clock::time_point at;
    std::atomic<bool> called{false};
  };
  constexpr int kRuns = 11;
  std::vector<double> init, open, first, close, quit;
  std::string driver = "?";
  for (int i = 0; i < kRuns; ++i) {
    First f;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 4096;
    wanted.userdata = &f;
    wanted.callback = [](void* userdata, Uint8* stream, int len) {
      std::memset(stream, 0, static_cast<std::size_t>(len));
      auto* called = static_cast<First*>(userdata);
      if (called->called.load(std::memory_order_acquire)) return;
      called->at = Clock::now();
      called->called.store(true, std::memory_order_release);
    };
    const auto a = Clock::now();
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    const auto b = Clock::now();
    if (const char* name = sdl->GetCurrentAudioDriver()) driver = name;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    const auto c = Clock::now();
    if (device == 0) return 1;
    sdl->PauseAudioDevice(device, 0);
    const auto end = c + std::chrono::seconds(5);
    while (!f.called.load(std::memory_order_acquire) && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto d = Clock::now();
    sdl->CloseAudioDevice(device);
    const auto e = Clock::now();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    const auto g = Clock::now();
    init.push_back(Ms(b - a));
    open.push_back(Ms(c - b));
    first.push_back(f.called.load(std::memory_order_acquire) ? Ms(f.at - c) : Ms(d - c));
    close.push_back(Ms(e - d));
    quit.push_back(Ms(g - e));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf(
      "  steps of a start (%s): load SDL %.2f ms (once); subsystem start %.2f ms, output open %.2f ms, "
      "first call %.2f ms; close %.2f ms, subsystem stop %.2f ms\n",
      driver.c_str(), load, median(init), median(open), median(first), median(close), median(quit));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmbcp(CP_UTF8);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc > 3) {
    const fs::path path = argv[2];
    MakeWave(path.parent_path(), path.filename().string(), static_cast<std::uint64_t>(std::atof(argv[3]) * kSecond));
    return 0;
  }
  pom::sdl::InstallMedia();
  int rc = 2;
  if (mode == "time") {
    rc = Time();
  } else if (mode == "rss" && argc > 2) {
    rc = Rss(std::atof(argv[2]));
  } else if (mode == "idle") {
    rc = Idle();
  } else if (mode == "steps") {
    rc = Steps();
  } else {
    std::fprintf(stderr, "usage: play_bench time | rss SECONDS | idle | steps | make PATH SECONDS\n");
  }
  pom::sdl::UninstallMedia();
  return rc;
}
