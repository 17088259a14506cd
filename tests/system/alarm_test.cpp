// The countdown: arming hides, the first tick at or after the end second shows and plays.
#include "alarm/countdown.h"
#include "creature/creature_dlg.h"
#include "creature/sway.h"
#include "tests/support/creature_fixture.h"
#include "tests/support/fake_media.h"
#include "tests/support/temp_dir.h"

namespace {

// A wait of m minutes ends m * 60 seconds after now, so 1000 with 5 gives 1300, and 86399 minutes
// add 5183940 seconds.
TEST(Countdown, EndTimesAreWholeSecondsIn64Bits) {
  EXPECT_EQ(CountdownEnd(1000, 5), 1300);
  EXPECT_EQ(CountdownEnd(1000, 86399), 1000 + 5183940);
  // Past January 2038 the end still lies after now.
  const std::time_t late = 2147483000;
  EXPECT_GT(CountdownEnd(late, 60), late);
  // The sum, 2147486600, lies past 2147483647, the greatest signed 32-bit value; kept in 32 bits
  // it would turn negative and be due at once.
  EXPECT_EQ(CountdownEnd(late, 60), late + 3600);
  EXPECT_TRUE(CountdownDue(1000, 1000));
  EXPECT_FALSE(CountdownDue(1001, 1000));
  EXPECT_TRUE(CountdownDue(2147483647 + std::time_t{10}, 2147483647 + std::time_t{10}));
}

class AlarmTest : public CreatureFixture {};

TEST_F(AlarmTest, FiresOnTheFirstTickWhoseSecondReachesTheEnd) {
  dir.Write("bell.wav", "RIFF");
  // Armed at 12:00:00.900 for one minute: due at 12:01:00.000, 59.1 seconds later. The first
  // tick comes 10 ms after the start.
  ui.now += 890;
  // The 890 ms and the 10 ms to this tick bring the clock to the .900 at which the next step arms.
  ui.Tick();
  std::int64_t armedAt = 0;
  Check([this, &armedAt] {
    dialog.m_wavPath = dir.File("bell.wav").c_str();
    dialog.m_waitMinutes = 1;
    armedAt = ui.now;
    dialog.ArmCountdown();
    EXPECT_FALSE(dialog.IsWindowVisible());
  });
  // 900 + 59090 ms is 59.990 seconds into the minute, so the last tick before the end second must
  // still leave the countdown armed.
  ui.Advance(59090);
  Check([this] {
    EXPECT_NE(dialog.m_alarmTime, 0);
    EXPECT_FALSE(dialog.IsWindowVisible());
  });
  ui.Tick();
  Check([this, &armedAt] {
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(ui.now - armedAt, 59100);
    // Opening the file is the first call and carries its path, playing it the second.
    ASSERT_EQ(media.calls.size(), 2u);
    EXPECT_EQ(media.calls[0].path, dir.File("bell.wav"));
    EXPECT_EQ(media.calls[1].op, FakeMedia::Op::Play);
  });
  Run();
}

TEST_F(AlarmTest, EndEqualToNowFiresAndOneSecondLaterWaits) {
  std::time_t now = 0;
  Check([this, &now] {
    now = static_cast<std::time_t>(ui.now / 1000);
    // Hidden by hand, since the end time is set here without ArmCountdown(); otherwise the
    // visibility below would prove nothing.
    dialog.ShowWindow(SW_HIDE);
    dialog.m_alarmTime = now + 1;
    dialog.CheckAlarm(now);
    EXPECT_EQ(dialog.m_alarmTime, now + 1);
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.CheckAlarm(now + 1);
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // No WAV: the countdown fires silently.
    EXPECT_TRUE(media.calls.empty());
  });
  Run();
}

TEST_F(AlarmTest, WhileArmedTheTickOnlyCountsAndTheFiringTickDoesNotMove) {
  ui.Tick();  // at (541, 384)
  Check([this] {
    dialog.m_waitMinutes = 1;
    dialog.ArmCountdown();
    dialog.m_hover = TRUE;
  });
  ui.Tick(5);
  Check([this] {
    EXPECT_EQ(dialog.m_tick, 6);
    EXPECT_FALSE(dialog.m_hover);
    // Five armed ticks count from 1 to 6, but the hidden window keeps the place of tick 1, 512 +
    // 29 = 541.
    EXPECT_EQ(WindowRect(), CRect(541, 384, 598, 441));
    dialog.m_alarmTime = static_cast<std::time_t>(ui.now / 1000);
  });
  ui.Tick();
  Check([this] {
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_EQ(WindowRect(), CRect(541, 384, 598, 441));
  });
  ui.Tick();
  // Tick 7 fired and only counted, so this one sways by the shift for 8, measured from the resting
  // place at 512 and not from 541.
  Check([this] { EXPECT_EQ(WindowRect(), CRect(512 + SwayShift(8), 384, 569 + SwayShift(8), 441)); });
  Run();
}

TEST_F(AlarmTest, ASavedWaitArmsNothingAtStart) {
  // Written before Run() starts the dialog, so that the settings are there when it reads them.
  dir.Write("po.x", "[ WaitTime ] =\r\n10\r\n\r\n[ WavFile ] =\r\n\r\n");
  ui.Tick(3);
  Check([this] {
    EXPECT_EQ(dialog.m_waitMinutes, 10);
    EXPECT_EQ(dialog.m_alarmTime, 0);
    EXPECT_TRUE(dialog.IsWindowVisible());
  });
  Run();
}

}  // namespace
