// The wall clock as the real backend reads it: the system's real-time clock, moved by a shift
// that only tests set, standing in for a set of the system's clock (setting the real one takes a
// privilege and moves the clock of every program on the machine). Whoever listens hears of a
// change of the shift as a timer hears of a set from the kernel. Inside a tick that a hidden
// window's timer delivers late, the clock reads as it stood when that tick's period ended, so
// that the tick sees what it would have seen on time. Provides: nanoseconds since 1970 UTC.
#pragma once

#include <cstdint>
#include <optional>

namespace pom::qt::wall_clock {

// The clock now, nanoseconds since 1970-01-01 UTC.
std::int64_t Now();
// What the code running now reads: Now(), or a late tick's reading while its handler runs.
std::int64_t Read();
// The system's real-time clock at the instant this clock reads `at`.
std::int64_t SystemAt(std::int64_t at);

// Moves the clock by `by` nanoseconds at once, as a set of the system's clock does.
void Move(std::int64_t by);
using Listener = void (*)(void* context);
void Listen(Listener heard, void* context);
void Unlisten(void* context);

// For the length of a late tick's handler: the clock reads `reading`, except inside a loop the
// handler opens, where time goes on.
class LateReading {
 public:
  explicit LateReading(std::optional<std::int64_t> reading);
  ~LateReading();
  LateReading(const LateReading&) = delete;
  LateReading& operator=(const LateReading&) = delete;

 private:
  std::optional<std::int64_t> m_outer;
  int m_outerLevel;
};

}  // namespace pom::qt::wall_clock
