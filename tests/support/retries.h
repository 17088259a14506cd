// The steps of an end-to-end run that are tried again when an attempt misses: a swaying or
// dodging window slips from under a click, a key comes before the menu holds the keyboard.
// Each step is counted with the attempts it took, and a first attempt that missed fails the test
// (retry_bound.cpp), so that no miss passes unseen on a later attempt.
#pragma once

#include <functional>
#include <map>
#include <string>

struct StepTally {
  int taken = 0;        // times the step was taken
  int firstMisses = 0;  // of those, the times the first attempt missed
  int retries = 0;      // attempts after the first
  int failures = 0;     // times no attempt hit
};

enum class Attempt { kHit, kMiss, kGiveUp };

// Runs attempt(n) for n = 1, 2, ... up to attempts times, until it hits or gives up (what it
// needs is gone); counts the step. Whether it hit.
bool Retry(const std::string& step, int attempts, const std::function<Attempt(int n)>& attempt);
// The same for an attempt that only hits or misses.
bool RetryUntil(const std::string& step, int attempts, const std::function<bool()>& attempt);
// Counts a step that is not tried again: whether it hit at once.
void CountStep(const std::string& step, bool hit);

// The tallies since the last call, by step, and cleared.
std::map<std::string, StepTally> TakeStepTallies();

// First misses a test expects for a reason outside the program and the tests (a host that drops
// input, say), which it names, with its evidence, where it calls this; and the count so far,
// cleared. Any other first miss fails the test.
void AllowMoreFirstMisses(int count);
int TakeMoreFirstMissesAllowed();
