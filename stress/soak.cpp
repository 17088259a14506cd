// The soak: the program under a private X server with a window manager and a notification area
// for a long run, used as a restless user would: pointer motion over and around the creature,
// drags, menus opened and closed, the version and settings dialogs, settings saved, one-minute
// countdowns armed and fired with a WAV file, the sound stopped. The resident memory, open files
// and threads are sampled all along. It fails when the program ends, a step does not come about,
// the memory or the files grow, or the program writes more than a few lines of warnings.
//   pom_soak [minutes] [seed]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "stress/user.h"
#include "tests/support/wave_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Built with AddressSanitizer, the program's resident memory climbs by itself, some 0.8 MB a
// minute here, with the quarantine of freed memory bounded to 4 MB, free memory handed back to
// the system every half second or allocation stacks cut to 5 frames alike: the growth rule is
// the plain build's. A leak still shows there as LeakSanitizer's report at the exit, which is
// one of the warnings unless ASAN_OPTIONS sends it to a file.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgesMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kJudgesMemory = false;
#else
constexpr bool kJudgesMemory = true;
#endif
#else
constexpr bool kJudgesMemory = true;
#endif

struct Sample {
  double minute;
  ProcessSample process;
  int alarms;  // fired by then
};

class Soak {
 public:
  Soak(double minutes, unsigned seed)
      : m_session(XSession::Options{.windowManager = true, .tray = true}),
        m_user(m_session),
        m_random(seed),
        m_end(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60))) {
  }

  // The last step begun, for the report when one does not come about.
  const char* m_step = "start";
  std::string Shot() { return m_session.Screenshot("soak-failure"); }

  int Run() {
    const WaveFormat format{1, 22050, 16};
    m_session.Dir().Write("bell.wav", WaveFile(format, Samples(format, 0.5)));
    // Ticked from the start: a confirmed wait above 0 arms a countdown that plays it.
    m_session.Dir().Write("po.x",
                          "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n" + m_session.Dir().File("bell.wav") + "\r\n");
    m_user.StartProgram({"SDL_AUDIODRIVER=dummy"});
    m_start = Clock::now();
    SampleNow();
    while (Clock::now() < m_end) {
      Step();
      if (!m_session.ProgramRunning()) throw std::runtime_error("the program ended");
      if (Clock::now() - m_lastSample >= 10s) SampleNow();
    }
    while (!m_user.Creature()) Hidden();
    SampleNow();
    m_user.Choose("x");
    const auto status = m_session.WaitForExit(10s);
    if (!status) throw std::runtime_error("Exit did not end the program");
    return Report(*status);
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
  int Coordinate(int limit) { return std::uniform_int_distribution<int>(5, limit - 5)(m_random); }
  double Minutes() const { return std::chrono::duration<double>(Clock::now() - m_start).count() / 60; }

  void SampleNow() {
    m_samples.push_back({Minutes(), SampleProcess(m_session.ProgramId()), m_alarms});
    m_lastSample = Clock::now();
  }

  void Step() {
    if (!m_user.Creature()) {
      Hidden();
      return;
    }
    // A countdown every three minutes or so, while there is time left for it to fire.
    const bool countdownDue =
        Clock::now() - m_lastCountdown > 150s && m_end - Clock::now() > 70s && Clock::now() - m_start > 15s;
    if (countdownDue) {
      m_step = "countdown";
      m_user.OpenSettings();
      m_user.Type("1");
      m_user.Key("Return");
      if (!m_user.WaitGone(kCreature, 5s)) throw std::runtime_error("the countdown did not hide the creature");
      m_lastCountdown = Clock::now();
      ++m_countdowns;
      return;
    }
    switch (Pick(8)) {
      case 0:
      case 1: {
        m_step = "wandering";
        // Wandering, now and then right over the creature, which dodges.
        for (int i = 0, n = 5 + Pick(15); i < n; ++i) {
          const auto c = m_user.Creature();
          if (c && Pick(3) == 0) {
            m_user.MovePointer((c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2 + Pick(20) - 10);
          } else {
            m_user.MovePointer(Coordinate(1024), Coordinate(768));
          }
          m_user.Pause(std::chrono::milliseconds(20 + Pick(200)));
        }
        ++m_moves;
        break;
      }
      case 2:
        m_step = "drag";
        m_user.Drag(Coordinate(900) + 60, Coordinate(600) + 60);
        m_user.MovePointer(5, 5);
        ++m_drags;
        break;
      case 3:
        m_step = "menu";
        m_user.OpenMenu();
        m_user.CloseMenu();
        ++m_menus;
        break;
      case 4:
        m_step = "version dialog";
        m_user.Choose("v", kVersion);
        m_user.Pause(200ms);
        m_user.Key("Return");
        if (!m_user.WaitGone(kVersion, 5s)) throw std::runtime_error("the version dialog stayed");
        ++m_dialogs;
        break;
      case 5:
        m_step = "save";
        // A wait of 0 is saved without hiding the creature.
        m_user.OpenSettings();
        m_user.Type("0");
        m_user.Key("Return");
        if (!m_user.WaitGone(kSettings, 5s)) throw std::runtime_error("the settings dialog stayed");
        ++m_saves;
        ++m_dialogs;
        break;
      case 6:
        m_step = "settings thrown away";
        // Changed and thrown away: typed, the WAV box cleared, then Escape.
        m_user.OpenSettings();
        m_user.Type(std::to_string(Pick(1000)));
        m_user.Key("alt+w");
        m_user.Pause(100ms);
        m_user.Key("Escape");
        if (!m_user.WaitGone(kSettings, 5s)) throw std::runtime_error("the settings dialog stayed");
        ++m_dialogs;
        break;
      default:
        m_step = "stop sound";
        m_user.Choose("w");
        ++m_stops;
        break;
    }
  }

  // While a countdown runs: the pointer wanders and the icon's menu opens and closes; when the
  // creature is back, its sound plays and Stop sound ends it now and then.
  void Hidden() {
    m_step = "while hidden";
    if (Pick(4) == 0 && m_session.TrayIcon()) {
      m_user.OpenMenu();
      m_user.CloseMenu();
      ++m_menus;
    } else {
      m_user.MovePointer(Coordinate(1024), Coordinate(768));
      m_user.Pause(500ms);
    }
    if (m_user.Creature()) {
      ++m_alarms;
      if (Pick(2) == 0) {
        m_user.Pause(300ms);
        m_user.Choose("w");
        ++m_stops;
      }
    }
    if (Clock::now() - m_lastCountdown > 90s) throw std::runtime_error("the countdown did not fire");
  }

  int Report(int status) {
    std::printf(
        "soak: %.1f minutes; %d pointer wanderings, %d drags, %d menus, %d dialogs, %d saves, "
        "%d countdowns armed, %d fired, %d sound stops; %d rounds of right clicks made again\n",
        Minutes(), m_moves, m_drags, m_menus, m_dialogs, m_saves, m_countdowns, m_alarms, m_stops, m_user.Misses());
    std::printf("%8s %10s %6s %8s\n", "minute", "RSS kB", "files", "threads");
    const std::size_t every = std::max<std::size_t>(1, m_samples.size() / 40);
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
      if (i % every != 0 && i + 1 != m_samples.size()) continue;
      const Sample& s = m_samples[i];
      std::printf("%8.1f %10ld %6d %8d\n", s.minute, s.process.rssKb, s.process.files, s.process.threads);
    }
    // After the first fifth of the run (first dialogs) and the first sound, which loads the sound
    // library, the memory stays flat.
    std::size_t settled = m_samples.size() / 5;
    for (std::size_t i = 0; i + 1 < m_samples.size(); ++i) {
      if (m_samples[i].alarms > 0) {
        settled = std::max(settled, i + 1);
        break;
      }
    }
    long lowest = m_samples[settled].process.rssKb, highest = lowest;
    int mostFiles = 0;
    for (std::size_t i = settled; i < m_samples.size(); ++i) {
      lowest = std::min(lowest, m_samples[i].process.rssKb);
      highest = std::max(highest, m_samples[i].process.rssKb);
      mostFiles = std::max(mostFiles, m_samples[i].process.files);
    }
    // A sound that plays holds the sound server's connection, its threads and descriptors for a
    // while (through PulseAudio some 26 descriptors), so single samples may stand that far above
    // the rest; a leak shows as a floor that rises: the fewest files late in the run against
    // the fewest early on.
    const std::size_t third = settled + (m_samples.size() - settled) / 3;
    auto fewest = [this](std::size_t from, std::size_t to) {
      int n = m_samples[from].process.files;
      for (std::size_t i = from; i < to; ++i) n = std::min(n, m_samples[i].process.files);
      return n;
    };
    const int files = fewest(settled, std::max(third, settled + 1));
    const int lateFiles = fewest(std::min(m_samples.size() - 1, 2 * third - settled), m_samples.size());
    const long growth = m_samples.back().process.rssKb - m_samples[settled].process.rssKb;
    const std::string log = m_session.Dir().Read("pom.log");
    const long lines = std::count(log.begin(), log.end(), '\n');
    std::printf(
        "settled RSS %ld..%ld kB, growth %+ld kB; open files at the fewest %d early, %d late, %d at the "
        "most; exit status %d; %ld lines of warnings\n",
        lowest, highest, growth, files, lateFiles, mostFiles, status, lines);
    if (lines > 0) std::printf("%s", log.substr(0, 2000).c_str());
    if (!kJudgesMemory)
      std::printf("memory growth not judged: built with AddressSanitizer (the plain build judges it)\n");
    bool ok = status == 0 && lines <= kWarningLines && (!kJudgesMemory || growth <= kGrowthKb) &&
              lateFiles <= files + 2 && mostFiles <= files + 2 + kSoundFiles;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
  }

  static constexpr long kGrowthKb = 4096;
  static constexpr long kWarningLines = 5;
  // What an open sound may hold beyond the silent program: 26 descriptors measured through
  // PulseAudio, with some room.
  static constexpr int kSoundFiles = 32;

  XSession m_session;
  StressUser m_user;
  std::mt19937 m_random;
  Clock::time_point m_end;
  Clock::time_point m_start;
  Clock::time_point m_lastSample;
  Clock::time_point m_lastCountdown{};
  std::vector<Sample> m_samples;
  int m_moves = 0, m_drags = 0, m_menus = 0, m_dialogs = 0, m_saves = 0, m_countdowns = 0, m_alarms = 0, m_stops = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::stod(argv[1]) : 30;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : std::random_device{}();
  std::printf("soak: %.1f minutes, seed %u\n", minutes, seed);
  std::fflush(stdout);
  try {
    Soak soak(minutes, seed);
    try {
      return soak.Run();
    } catch (const std::exception& e) {
      std::printf("soak stopped in step \"%s\": %s; screen in %s\n", soak.m_step, e.what(), soak.Shot().c_str());
      return 2;
    }
  } catch (const std::exception& e) {
    std::printf("soak did not start: %s\n", e.what());
    return 2;
  }
}
