// Telling the reports of our own moves from the window manager's placements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x/move_echoes.h"
#include "tests/support/printers.h"

namespace {

using pom::x::MoveEchoes;

// A step either asks for a position or reports one and expects it to be told as an echo or not.
struct Step {
  enum { Ask, Report } kind;
  POINT at;
  // Read only for a Report; an Ask leaves it at false.
  bool echo = false;
};

struct EchoCase {
  std::string name;
  std::vector<Step> steps;
  // Whether some move is still waiting for its echo once all the steps are done.
  bool awaitingAfter;
};

Step Ask(int x, int y) { return Step{Step::Ask, POINT{x, y}}; }
Step Echo(int x, int y) { return Step{Step::Report, POINT{x, y}, true}; }
Step Placed(int x, int y) { return Step{Step::Report, POINT{x, y}, false}; }

// Every position differs, so a report can match only one of the moves: (0, 0) is the oldest, (1,
// -1) the next.
std::vector<Step> AskMany(int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back(Ask(i, -i));
  return steps;
}

TEST(MoveEchoes, TellsEchoesFromPlacements) {
  // Taken from the class so that the two overflow cases below follow its limit.
  const int kept = static_cast<int>(MoveEchoes::kKept);
  std::vector<EchoCase> cases = {
      {"nothing asked: any report is a placement", {Placed(0, 0)}, false},
      {"the echo of the one move asked for", {Ask(10, 20), Echo(10, 20)}, false},
      {"an echo comes once", {Ask(10, 20), Echo(10, 20), Placed(10, 20)}, false},
      {"echoes in order", {Ask(1, 1), Ask(2, 2), Ask(3, 3), Echo(1, 1), Echo(2, 2)}, true},
      {"a later echo forgets the older moves", {Ask(1, 1), Ask(2, 2), Ask(3, 3), Echo(2, 2), Placed(1, 1)}, false},
      {"a later echo keeps the newer moves", {Ask(1, 1), Ask(2, 2), Ask(3, 3), Echo(2, 2), Echo(3, 3)}, false},
      {"a placement forgets every move on the way", {Ask(1, 1), Ask(2, 2), Placed(5, 5), Placed(2, 2)}, false},
      {"the same position asked twice echoes twice", {Ask(4, 4), Ask(4, 4), Echo(4, 4), Echo(4, 4)}, false},
      {"negative positions", {Ask(-57, -3), Echo(-57, -3)}, false},
      {"x and y are not swapped", {Ask(3, 7), Placed(7, 3)}, false},
  };
  // One move more than is kept pushes out (0, 0). Its report therefore counts as a placement,
  // which also forgets all the remaining moves, so nothing is awaited afterwards.
  EchoCase oldestDropped{"only the latest moves are kept", AskMany(kept + 1), false};
  oldestDropped.steps.push_back(Placed(0, 0));
  cases.push_back(oldestDropped);
  // After the same overflow (1, -1) is the oldest move left. Its echo removes only itself, and the
  // newer moves are still awaited.
  EchoCase lastKept{"the oldest move still kept echoes", AskMany(kept + 1), true};
  lastKept.steps.push_back(Echo(1, -1));
  cases.push_back(lastKept);

  for (const EchoCase& c : cases) {
    // A fresh tracker for each case, since moves left over from one would turn placements in the
    // next into echoes.
    MoveEchoes moves;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.kind == Step::Ask) {
        moves.Asked(s.at);
        EXPECT_TRUE(moves.Awaiting()) << c.name << ", step " << i;
      } else {
        // Asking also changes the tracker, as a matched move is used up, so each report is put to
        // it exactly once.
        EXPECT_EQ(moves.IsEcho(s.at), s.echo) << c.name << ", step " << i << " at " << testing::PrintToString(s.at);
      }
    }
    EXPECT_EQ(moves.Awaiting(), c.awaitingAfter) << c.name;
  }
}

}  // namespace
