// The hidden creature on the real backend, in this process on a private X server: the creature
// itself, its countdown armed from a tick as the settings dialog arms it, then shortened, and the
// wall clock set while it is hidden. Whatever the timer does while the window is hidden, the tick
// that shows it must be the first one at or after the end second on the clock as set, its tick
// count must be that of the periods gone by (none lost, so the sway goes on in phase), and so
// must every tick's after it; and the hidden ticks must come in a few wake-ups a second, not one
// a period. Periods are told by the monotonic clock from the phase that the ticks before the
// countdown show.
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creature/creature_dlg.h"
#include "platform/qt/wall_clock.h"
#include "platform/win_app.h"
#include "tests/support/fake_media.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPeriod = 10000000;  // ns
constexpr std::int64_t kSecond = 1000000000;
constexpr int kTicksBeforeArming = 60;
constexpr int kTicksAfterShowing = 30;
// Ticks that a busy machine may deliver late, beyond their period.
constexpr std::int64_t kLatePeriods = 30;

std::int64_t Mono() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Move {
  int atMs;  // after arming
  int bySeconds;
};

struct Row {
  const char* name;
  int endInSeconds;  // the end: the second of arming plus this
  std::vector<Move> moves;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

struct Tick {
  std::int64_t mono;  // when it was delivered
  int count;          // m_tick after it
  bool visible;
};

// The creature, watched after every tick.
class WatchedCreature : public CCreatureDlg {
 public:
  std::vector<Tick> ticks;
  std::function<void(WatchedCreature&)> afterTick;

 protected:
  void OnTimer(UINT_PTR id) {
    CCreatureDlg::OnTimer(id);
    ticks.push_back(Tick{Mono(), m_tick, IsWindowVisible() != FALSE});
    if (afterTick) afterTick(*this);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WatchedCreature, CCreatureDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

class HiddenCreatureOnX : public ::testing::TestWithParam<Row> {};

TEST_P(HiddenCreatureOnX, ComesBackOnTheFirstTickOfTheEndSecondWithNoTickLost) {
  if (RanInAFreshProcess()) return;
  const Row& row = GetParam();
  // No bus of the machine's hears of this creature.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  RealBackend real({.name = "hidden_creature", .withoutGlib = true});
  // As the program has one: the creature takes its icon from it.
  CWinApp app;
  FakeMedia media;
  WatchedCreature creature;
  std::int64_t armedMono = 0;
  std::int64_t armedWall = 0;  // the system's clock at armedMono
  std::time_t end = 0;
  std::size_t armedAt = 0;                                   // ticks before the arming one
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;  // when (monotonic), by how much
  std::vector<std::unique_ptr<QTimer>> movers;
  std::size_t shownAt = 0;
  creature.afterTick = [&](WatchedCreature& c) {
    if (armedAt == 0 && c.ticks.size() == kTicksBeforeArming) {
      armedAt = c.ticks.size();
      c.m_waitMinutes = 1;
      c.ArmCountdown();
      armedMono = Mono();
      armedWall = pom::qt::wall_clock::SystemAt(pom::qt::wall_clock::Now());
      c.m_alarmTime += row.endInSeconds - 60;
      end = c.m_alarmTime;
      for (const Move& m : row.moves) {
        auto mover = std::make_unique<QTimer>();
        mover->setSingleShot(true);
        QObject::connect(mover.get(), &QTimer::timeout, [&moves, m] {
          moves.emplace_back(Mono(), std::int64_t{m.bySeconds} * kSecond);
          pom::qt::wall_clock::Move(std::int64_t{m.bySeconds} * kSecond);
        });
        mover->start(m.atMs);
        movers.push_back(std::move(mover));
      }
    } else if (armedAt != 0 && shownAt == 0 && c.ticks.back().visible) {
      shownAt = c.ticks.size() - 1;
    } else if (shownAt != 0 && c.ticks.size() == shownAt + 1 + kTicksAfterShowing) {
      c.EndDialog(IDOK);
    }
  };
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&creature] { creature.EndDialog(IDCANCEL); });
  deadline.start(20000);
  const INT_PTR result = creature.DoModal();
  // Undone for the rows after.
  std::int64_t moved = 0;
  for (const auto& m : moves) moved += m.second;
  pom::qt::wall_clock::Move(-moved);
  ASSERT_EQ(result, IDOK) << "the creature did not come back: " << creature.ticks.size() << " ticks";
  ASSERT_EQ(moves.size(), row.moves.size()) << "it came back before the clock was set";

  // The phase of the periods: a tick comes at the end of its period or later, so the earliest of
  // the ticks just before arming tells where the periods end.
  std::int64_t phase = INT64_MAX;
  for (std::size_t i = armedAt / 2; i < armedAt; ++i) {
    phase = std::min(phase, creature.ticks[i].mono - std::int64_t{creature.ticks[i].count} * kPeriod);
  }
  // The first period whose end the clock, as set by then, reads at or after the end second.
  auto wallAt = [&](std::int64_t mono) {
    std::int64_t shift = 0;
    for (const auto& m : moves) {
      if (m.first < mono) shift += m.second;
    }
    return armedWall + (mono - armedMono) + shift;
  };
  std::int64_t expected = (armedMono - phase) / kPeriod;
  while (wallAt(phase + expected * kPeriod) < std::int64_t{end} * kSecond) ++expected;
  const Tick& shown = creature.ticks[shownAt];
  EXPECT_NEAR(shown.count, expected, 1) << "the tick that showed the creature is not the first of the end second";
  // Every tick after it counts the periods gone by.
  for (std::size_t i = shownAt; i < creature.ticks.size(); ++i) {
    const Tick& t = creature.ticks[i];
    const std::int64_t periods = (t.mono - phase) / kPeriod;
    if (t.count >= periods - kLatePeriods && t.count <= periods + 1) continue;
    ADD_FAILURE() << "tick " << i - shownAt << " after showing counts " << t.count << " for " << periods << " periods";
    break;
  }
  // Asleep: the hidden ticks came in bursts, a few a second, not one a period.
  int wakeUps = 0;
  for (std::size_t i = armedAt; i < shownAt; ++i) {
    if (creature.ticks[i].mono - creature.ticks[i - 1].mono > kPeriod / 2) ++wakeUps;
  }
  const double hiddenSeconds = static_cast<double>(shown.mono - armedMono) / kSecond;
  EXPECT_LE(wakeUps, 2 * hiddenSeconds + 2 + 2 * static_cast<double>(moves.size()))
      << wakeUps << " wake-ups in " << hiddenSeconds << " s hidden, " << shownAt - armedAt << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Table, HiddenCreatureOnX,
                         ::testing::Values(Row{"TheEndComesOnItsOwn", 3, {}},
                                           Row{"AClockSetPastTheEndEndsItAtOnce", 60, {{1200, 60}}},
                                           Row{"AClockSetBackPutsTheEndOffAsMuch", 2, {{800, -2}}},
                                           Row{"AClockSetForwardShortOfTheEndBringsItCloser", 5, {{700, 3}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
