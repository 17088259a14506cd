// Linked into every end-to-end test: at each test's end, its retried steps are printed and
// written for the run's summary, and a step whose first attempt missed fails the test. The steps
// are made to land at once (a click under a grab of the server, a key once the keyboard is where
// it goes), so a miss is a fault of the program or of the test, never of a busy machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/retries.h"

namespace {

class RetryBound : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    TakeStepTallies();
    TakeMoreFirstMissesAllowed();
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    const auto tallies = TakeStepTallies();
    const int allowed = TakeMoreFirstMissesAllowed();
    if (tallies.empty()) return;
    int taken = 0, misses = 0;
    for (const auto& [step, t] : tallies) {
      taken += t.taken;
      misses += t.firstMisses;
    }
    std::string test = std::string(info.test_suite_name()) + "." + info.name();
    if (const char* loop = std::getenv("POM_TOOLKIT_LOOP")) test += std::string(" POM_TOOLKIT_LOOP=") + loop;
    std::cout << "retried steps: " << misses << " of " << taken << " missed at the first attempt";
    if (allowed > 0) std::cout << " (" << allowed << " allowed, for a reason outside the program)";
    std::cout << "\n";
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
