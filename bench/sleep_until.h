// The floors' clock: absolute 10 ms sleeps, so that late wake-ups do not add up.
#pragma once

#include <time.h>

inline void SleepUntilNext(timespec* next) {
  next->tv_nsec += 10'000'000;
  if (next->tv_nsec >= 1'000'000'000) {
    next->tv_nsec -= 1'000'000'000;
    ++next->tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}
