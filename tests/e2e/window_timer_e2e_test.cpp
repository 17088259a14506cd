// The window timer on the real backend, in this process on a private X server: the layer's wait
// serves its periods by the clock and the toolkit's loops by the timer's descriptor, and each
// period comes as one tick whichever loop serves it, also when a toolkit loop opens inside a
// tick or beside one, so a dialog opened from a tick neither misses ticks nor gets one twice.
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "res/resource.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeriodMs = 10;
constexpr int kTicks = 60;

enum class Nesting {
  kInsideTicks,  // every third tick opens a toolkit loop that ends at the next tick
  kBesideTicks,  // a toolkit timer opens such a loop now and then, between ticks
};

struct Row {
  const char* name;
  Nesting nesting;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Ticker : public CDialog {
 public:
  explicit Ticker(Nesting nesting) : CDialog(IDD_CREATURE), m_nesting(nesting) {}
  int ticks = 0;
  int nestedLoops = 0;
  int nestedTicks = 0;
  // Ticks that came in the same period as the tick before them.
  int twiceInAPeriod = 0;
  bool nestedHung = false;
  Clock::time_point started;
  Clock::time_point last;

 protected:
  BOOL OnInitDialog() override {
    started = Clock::now();
    SetTimer(1, kPeriodMs, nullptr);
    if (m_nesting == Nesting::kBesideTicks) {
      m_beside.setInterval(35);
      QObject::connect(&m_beside, &QTimer::timeout, [this] { RunNestedLoop(); });
      m_beside.start();
    }
    return CDialog::OnInitDialog();
  }
  void OnTimer(UINT_PTR) {
    ++ticks;
    last = Clock::now();
    // Periods counted from just before the timer was set: a tick comes at the start of its
    // period, so only one late by nearly a whole period can share its count with the next.
    const auto period = (last - started) / std::chrono::milliseconds(kPeriodMs);
    if (ticks > 1 && period == m_lastPeriod) ++twiceInAPeriod;
    m_lastPeriod = period;
    if (m_loop) {
      ++nestedTicks;
      m_loop->quit();
      return;
    }
    if (ticks >= kTicks) {
      m_beside.stop();
      EndDialog(IDOK);
      return;
    }
    if (m_nesting == Nesting::kInsideTicks && ticks % 3 == 0) RunNestedLoop();
  }

 private:
  // A loop of the toolkit's own, as a menu or a box opens one, until a tick comes inside it.
  void RunNestedLoop() {
    if (m_loop) return;
    QEventLoop loop;
    m_loop = &loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this, &loop] {
      nestedHung = true;
      loop.quit();
    });
    watchdog.start(2000);
    ++nestedLoops;
    loop.exec();
    m_loop = nullptr;
  }

  Nesting m_nesting;
  long long m_lastPeriod = -1;
  QEventLoop* m_loop = nullptr;
  QTimer m_beside;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Ticker, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class WindowTimerOnX : public ::testing::TestWithParam<Row> {};

TEST_P(WindowTimerOnX, ServesEachPeriodOnceWhicheverLoopServesIt) {
  if (RanInAFreshProcess()) return;
  RealBackend real({.name = "window_timer", .withoutGlib = true});
  Ticker ticker(GetParam().nesting);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&ticker] { ticker.EndDialog(IDCANCEL); });
  deadline.start(10000);
  ASSERT_EQ(ticker.DoModal(), IDOK) << "ended after " << ticker.ticks << " ticks";
  EXPECT_FALSE(ticker.nestedHung) << "a toolkit loop got no tick";
  EXPECT_GT(ticker.nestedLoops, 3);
  EXPECT_EQ(ticker.nestedTicks, ticker.nestedLoops) << "every toolkit loop ends at a tick inside it";
  // A period is served once: never more ticks than periods have begun since the timer was set.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ticker.last - ticker.started).count();
  EXPECT_LE(ticker.ticks, elapsed / kPeriodMs + 1)
      << ticker.ticks << " ticks in " << elapsed << " ms, " << ticker.nestedLoops << " toolkit loops";
  // A loop that took a period already served for one more tick would do so at its start, in the
  // period of the tick before; a busy machine makes one such pair now and then, not one a loop.
  EXPECT_LE(ticker.twiceInAPeriod, 2) << "ticks twice in a period, " << ticker.nestedLoops << " toolkit loops";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowTimerOnX,
                         ::testing::Values(Row{"ToolkitLoopsInsideTicks", Nesting::kInsideTicks},
                                           Row{"ToolkitLoopsBesideTicks", Nesting::kBesideTicks}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
