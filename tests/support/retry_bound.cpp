// Linked into every end-to-end test: at each test's end, its retried steps are printed, written
// for the run's summary, and held to a bound, so that first attempts that miss more and more
// often fail the test instead of passing on a later attempt unseen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/retries.h"

namespace {

// A loaded machine makes a swaying window slip from under a click now and then: over seven runs
// of the suite, four of them two at a time, 35 of 2293 steps missed at first (a right click on
// the creature 16 of 588 times), and outside the tray menu on lxpanel never more than one in a
// test. More than this in one test is a fault of the program or of the test.
constexpr int kMissesAllowed = 1;
constexpr int kStepsPerMoreAllowed = 8;
// Under the sanitizers the program runs several times slower, and the same steps miss more often
// (CI's sanitizer stage lost a test to 2 first misses of 7 steps, its plain stage none that run).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMoreAllowedSanitized = 1;
#else
constexpr int kMoreAllowedSanitized = 0;
#endif

int MissesAllowed(int taken) { return kMissesAllowed + kMoreAllowedSanitized + taken / kStepsPerMoreAllowed; }

class RetryBound : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    TakeStepTallies();
    TakeMoreFirstMissesAllowed();
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    const auto tallies = TakeStepTallies();
    const int more = TakeMoreFirstMissesAllowed();
    if (tallies.empty()) return;
    int taken = 0, misses = 0;
    for (const auto& [step, t] : tallies) {
      taken += t.taken;
      misses += t.firstMisses;
    }
    std::string test = std::string(info.test_suite_name()) + "." + info.name();
    if (const char* loop = std::getenv("POM_TOOLKIT_LOOP")) test += std::string(" POM_TOOLKIT_LOOP=") + loop;
    const int allowed = MissesAllowed(taken) + more;
    std::cout << "retried steps: " << misses << " of " << taken << " missed at the first attempt (at most " << allowed
              << " allowed)\n";
    for (const auto& [step, t] : tallies) {
      if (t.firstMisses)
        std::cout << "  " << step << ": " << t.firstMisses << " of " << t.taken << ", " << t.retries
                  << " more attempts, " << t.failures << " failed\n";
    }
    Write(test, tallies);
    EXPECT_LE(misses, allowed) << "first attempts missed in " << test;
  }

  // One file a test, read by the summary at the end of the run.
  static void Write(const std::string& test, const std::map<std::string, StepTally>& tallies) {
    static int count = 0;
    std::filesystem::create_directories(POM_RETRIES_DIR);
    std::ofstream out(std::string(POM_RETRIES_DIR) + "/" + std::to_string(getpid()) + "-" + std::to_string(++count) +
                      ".tsv");
    for (const auto& [step, t] : tallies) {
      out << test << '\t' << step << '\t' << t.taken << '\t' << t.firstMisses << '\t' << t.retries << '\t' << t.failures
          << '\n';
    }
  }
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RetryBound);
  return true;
}();

}  // namespace
