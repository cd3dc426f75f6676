// Frame pacing against an injected clock that moves 1 us per reading, so a
// spinning wait ends and the number of readings shows whether it spun; the
// clock can be stepped at a chosen reading, as NTP or a wake from suspend does.
#include <gtest/gtest.h>

#include "app/pacer.h"

namespace {

uint64_t fake_us = 0;  // microseconds since an arbitrary epoch
long readings = 0;
// A clock step of step_us, made as reading number step_at is taken.
long step_at = -1;
int64_t step_us = 0;

ClockTime fake_clock() {
  ++fake_us;
  if (++readings == step_at) fake_us += static_cast<uint64_t>(step_us);
  return ClockTime{static_cast<uint32_t>(1700000000u + fake_us / 1000000u),
                   static_cast<uint32_t>(fake_us % 1000000u)};
}

FramePacer started_pacer(uint64_t start_us) {
  fake_us = start_us;
  step_at = -1;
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
  // Up to a second late: 59 periods and a half is the most that is caught up.
  for (int overrun_periods : {1, 3, 7, 59}) {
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

TEST(Pacer, AClockStepReArmsTheGridAtThatReading) {
  // Made between two frames (the step lands on the wait's first reading) or
  // in the middle of a wait. Without re-arming, a step forward runs 60
  // frames per second of it at once or, past 2^31 us, freezes the picture
  // for over half an hour; a step back freezes it, or leaves it unpaced.
  constexpr int64_t SECOND = 1000000;
  struct Case {
    const char* what;
    int64_t step;
    long at_reading;
  };
  const Case cases[] = {
      {"forward 10 s", 10 * SECOND, 1},
      {"back 10 s", -10 * SECOND, 1},
      {"forward 1 h", 3600 * SECOND, 1},
      {"back 1 h", -3600 * SECOND, 1},
      {"forward 1.5 s", 3 * SECOND / 2, 1},
      {"back 1 ms", -1000, 1},
      {"forward 10 s mid-wait", 10 * SECOND, 5000},
      {"back 10 s mid-wait", -10 * SECOND, 5000},
      {"forward 1 h mid-wait", 3600 * SECOND, 5000},
      {"back 1 h mid-wait", -3600 * SECOND, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePacer pacer = started_pacer(uint64_t(10000) * SECOND);
    for (int i = 0; i < 5; ++i) wait_readings(pacer);
    step_at = c.at_reading;
    step_us = c.step;
    EXPECT_EQ(wait_readings(pacer), c.at_reading) << "the frame with the step ends at the step";
    step_at = -1;
    // From the step on: 60 frames a second on a grid laid from that reading.
    const uint64_t rearmed = fake_us;
    for (int i = 1; i <= 60; ++i) {
      const long spun = wait_readings(pacer);
      ASSERT_EQ(fake_us - rearmed, static_cast<uint64_t>(i) * 16666)
          << "frame " << i << " after the step";
      ASSERT_GT(spun, 16000) << "frame " << i << " after the step did not wait";
    }
  }
}

TEST(Pacer, GridDecisionForOneReading) {
  struct Case {
    uint32_t now, previous, deadline;
    PaceDecision want;
  };
  const Case cases[] = {
      {100, 99, 200, PaceDecision::Wait},
      {200, 199, 200, PaceDecision::Go},
      {1000200, 1000199, 200, PaceDecision::Go},          // exactly a second late: caught up
      {1000201, 1000200, 200, PaceDecision::Rearm},       // more than a second late
      {150, 160, 200, PaceDecision::Rearm},               // the clock went back
      {5, 0xFFFFFFF0u, 0xFFFFFFF8u, PaceDecision::Go},    // across the wrap
      {0xFFFFFFF4u, 0xFFFFFFF0u, 5, PaceDecision::Wait},  // deadline past the wrap
      {0x80000010u, 0x10u, 0x20u, PaceDecision::Rearm},   // over 2^31 us forward
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pace_decision(c.now, c.previous, c.deadline), c.want)
        << c.now << " after " << c.previous << ", deadline " << c.deadline;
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
  // A clock base that puts the first reading five frames short of the wrap,
  // as after 71.6 minutes of running.
  const uint64_t wrap = uint64_t(1) << 32;
  FramePacer pacer = started_pacer(5000000);
  const uint64_t first_reading = wrap - 5 * 16666 - 1000;
  const uint64_t shift = first_reading - (fake_us + 1);  // base moved back by this
  const uint64_t back_seconds = shift / 1000000 + 1;
  pacer.clock_base = ClockTime{static_cast<uint32_t>(1700000000u - back_seconds),
                               static_cast<uint32_t>(back_seconds * 1000000 - shift)};
  wait_readings(pacer);
  ASSERT_EQ(pacer.deadline_us, static_cast<uint32_t>(first_reading));
  const uint64_t start = fake_us;
  for (uint32_t i = 1; i <= 10; ++i) {
    const long spun = wait_readings(pacer);
    EXPECT_EQ(pacer.deadline_us, static_cast<uint32_t>(first_reading + i * 16666)) << "frame " << i;
    EXPECT_EQ(fake_us - start, i * 16666u) << "frame " << i << " is off the grid";
    EXPECT_GT(spun, 16000) << "frame " << i << " did not wait";
  }
}

TEST(Pacer, DeadlineComparisonIsWrapSafe) {
  EXPECT_TRUE(deadline_reached(100, 100));
  EXPECT_TRUE(deadline_reached(101, 100));
  EXPECT_FALSE(deadline_reached(99, 100));
  EXPECT_TRUE(deadline_reached(5, 0xFFFFFFF0u));
  EXPECT_FALSE(deadline_reached(0xFFFFFFF0u, 5));
}
