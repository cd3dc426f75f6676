// Frame pacing against an injected clock that moves 1 us per reading, so a
// spinning wait ends and the number of readings shows whether it spun.
#include <gtest/gtest.h>

#include "app/pacer.h"

namespace {

uint64_t fake_us = 0;  // microseconds since an arbitrary epoch
long readings = 0;

ClockTime fake_clock() {
  ++fake_us;
  ++readings;
  return ClockTime{static_cast<uint32_t>(1700000000u + fake_us / 1000000u),
                   static_cast<uint32_t>(fake_us % 1000000u)};
}

FramePacer started_pacer(uint64_t start_us) {
  fake_us = start_us;
  FramePacer pacer{};
  pacer.read_clock = fake_clock;
  pacer_start(pacer);
  return pacer;
}

// Runs one wait; returns how many clock readings it took.
long wait_readings(FramePacer& pacer) {
  readings = 0;
  pacer_wait(pacer);
  return readings;
}

}  // namespace

TEST(Pacer, PeriodIsTheTruncatedSixtiethOfASecond) {
  FramePacer pacer = started_pacer(0);
  EXPECT_EQ(pacer.period_us, 16666u);
}

TEST(Pacer, FirstFrameIsNotDelayedAndTheSecondWaitsOnePeriod) {
  FramePacer pacer = started_pacer(5000000);
  EXPECT_LE(wait_readings(pacer), 1);
  const uint32_t first_deadline = pacer.deadline_us;
  const uint64_t first_time = fake_us;
  wait_readings(pacer);
  EXPECT_EQ(pacer.deadline_us, first_deadline + 16666u);
  EXPECT_EQ(fake_us - first_time, 16666u) << "the wait ends at the first reading past its deadline";
}

TEST(Pacer, OverrunIsCaughtUpOnTheUnchangedGrid) {
  for (int overrun_periods : {1, 3, 7}) {
    FramePacer pacer = started_pacer(0);
    wait_readings(pacer);
    const uint64_t grid_start = fake_us;
    // This frame took n whole periods and a half longer than it should.
    fake_us += static_cast<uint64_t>(overrun_periods) * 16666 + 16666 / 2 + 16666;
    for (int i = 0; i < overrun_periods + 1; ++i) {
      EXPECT_LE(wait_readings(pacer), 1) << "deadline already passed, frame " << i;
    }
    wait_readings(pacer);
    // The wait after the catch-up ends on the grid laid from the first frame.
    EXPECT_EQ(fake_us - grid_start, static_cast<uint64_t>(overrun_periods + 2) * 16666)
        << overrun_periods << " periods over";
  }
}

TEST(Pacer, SixtyFramesAdvanceTheDeadlineBy999960Microseconds) {
  FramePacer pacer = started_pacer(0);
  wait_readings(pacer);
  const uint32_t first = pacer.deadline_us;
  for (int i = 0; i < 60; ++i) pacer_wait(pacer);
  EXPECT_EQ(pacer.deadline_us - first, 999960u);
}

TEST(Pacer, SurvivesTheClockWrapAt2To32Microseconds) {
  FramePacer pacer = started_pacer(0);
  wait_readings(pacer);  // clock base taken here: the 32-bit clock starts near 0
  // Move just short of the wrap, so that the next deadline lies below 2^32
  // and the clock reading after it has wrapped round to a small number.
  const uint64_t wrap = uint64_t(1) << 32;
  pacer.deadline_us = static_cast<uint32_t>(wrap - 16666 - 100);
  fake_us = wrap + 100;  // the next reading is 100 us past the wrap
  EXPECT_LE(wait_readings(pacer), 1) << "a passed deadline must not wait for the clock to wrap again";
  EXPECT_EQ(pacer.deadline_us, static_cast<uint32_t>(wrap - 100));
  // The next deadline lies past the wrap: it is waited for normally.
  const long spun = wait_readings(pacer);
  EXPECT_GT(spun, 16000);
  EXPECT_LT(spun, 16700);
}

TEST(Pacer, DeadlineComparisonIsWrapSafe) {
  EXPECT_TRUE(deadline_reached(100, 100));
  EXPECT_TRUE(deadline_reached(101, 100));
  EXPECT_FALSE(deadline_reached(99, 100));
  EXPECT_TRUE(deadline_reached(5, 0xFFFFFFF0u));
  EXPECT_FALSE(deadline_reached(0xFFFFFFF0u, 5));
}
