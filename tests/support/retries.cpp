/*
 * Runs a step's attempts until one hits, and adds the outcome to tallies kept by step name. Retry,
 * RetryUntil and CountStep all end in Count; the Take functions hand over the totals and reset
 * them. One mutex guards both globals, and it is not held while an attempt runs.
 */
#include "tests/support/retries.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace {

std::mutex g_mutex;
std::map<std::string, StepTally> g_tallies;
int g_moreAllowed = 0;

void Count(const std::string& step, int attemptsMade, bool hit) {
  const std::lock_guard lock(g_mutex);
  StepTally& t = g_tallies[step];
  ++t.taken;
  // A hit on attempt 3 adds 1 here and 2 to retries; giving up on attempt 1 adds 1 here and none
  // there.
  if (attemptsMade > 1 || !hit) ++t.firstMisses;
  // With attempts 0 no attempt runs, and this test keeps -1 out of the sum.
  if (attemptsMade > 1) t.retries += attemptsMade - 1;
  if (!hit) ++t.failures;
}

}  // namespace

bool Retry(const std::string& step, int attempts, const std::function<Attempt(int n)>& attempt) {
  for (int n = 1; n <= attempts; ++n) {
    const Attempt outcome = attempt(n);
    if (outcome != Attempt::kMiss) {
      Count(step, n, outcome == Attempt::kHit);
      return outcome == Attempt::kHit;
    }
    // Said on the test's output, so a failure shows which step was missed and when.
    std::cerr << step << ": attempt " << n << " of " << attempts << " missed\n";
  }
  Count(step, attempts, false);
  return false;
}

bool RetryUntil(const std::string& step, int attempts, const std::function<bool()>& attempt) {
  return Retry(step, attempts, [&](int) { return attempt() ? Attempt::kHit : Attempt::kMiss; });
}

void CountStep(const std::string& step, bool hit) {
  if (!hit) std::cerr << step << ": missed\n";
  Count(step, 1, hit);
}

std::map<std::string, StepTally> TakeStepTallies() {
  const std::lock_guard lock(g_mutex);
  std::map<std::string, StepTally> taken;
  taken.swap(g_tallies);
  return taken;
}

void AllowMoreFirstMisses(int count) {
  const std::lock_guard lock(g_mutex);
  g_moreAllowed += count;
}

int TakeMoreFirstMissesAllowed() {
  const std::lock_guard lock(g_mutex);
  return std::exchange(g_moreAllowed, 0);
}
