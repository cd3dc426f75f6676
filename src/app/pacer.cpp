// Frame pacing on the microsecond clock.
#include "app/pacer.h"

#include <sys/time.h>

ClockTime read_wall_clock() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return ClockTime{static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec)};
}

uint32_t frame_clock_us(FramePacer& pacer) {
  const ClockTime now = pacer.read_clock();
  if (pacer.clock_base.seconds == 0) pacer.clock_base = now;
  return (now.seconds - pacer.clock_base.seconds) * 1000000u + now.microseconds -
         pacer.clock_base.microseconds;
}

void pacer_start(FramePacer& pacer) {
  pacer.first_frame = true;
  pacer.clock_base = ClockTime{0, 0};
  pacer.period_us = static_cast<uint32_t>(1000000.0 / static_cast<double>(FRAME_RATE));
  if (pacer.read_clock == nullptr) pacer.read_clock = read_wall_clock;
}

PaceDecision pace_decision(uint32_t now, uint32_t previous, uint32_t deadline) {
  // Signed differences keep this right when the 32-bit clock wraps; a step
  // forward of more than 2^31 us looks like one backward, and is one either way.
  if (static_cast<int32_t>(now - previous) < 0) return PaceDecision::Rearm;
  if (!deadline_reached(now, deadline)) return PaceDecision::Wait;
  return now - deadline > CLOCK_STEP_US ? PaceDecision::Rearm : PaceDecision::Go;
}

bool pacer_take_reading(FramePacer& pacer, uint32_t now) {
  const PaceDecision decision = pace_decision(now, pacer.last_reading_us, pacer.deadline_us);
  pacer.last_reading_us = now;
  if (decision == PaceDecision::Rearm) pacer.deadline_us = now;
  return decision != PaceDecision::Wait;
}

void pacer_wait(FramePacer& pacer) {
  if (pacer.first_frame) {
    pacer.first_frame = false;
    pacer.deadline_us = pacer.last_reading_us = frame_clock_us(pacer);
    return;
  }
  pacer.deadline_us += pacer.period_us;
  // Spin: the next frame must start within one clock reading of its deadline.
  while (!pacer_take_reading(pacer, frame_clock_us(pacer))) {
  }
}
