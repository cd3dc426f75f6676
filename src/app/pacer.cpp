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

void pacer_wait(FramePacer& pacer) {
  if (pacer.first_frame) {
    pacer.first_frame = false;
    pacer.deadline_us = frame_clock_us(pacer);
    return;
  }
  pacer.deadline_us += pacer.period_us;
  // Spin: the next frame must start within one clock reading of its deadline.
  // The signed difference keeps this right when the 32-bit clock wraps.
  while (!deadline_reached(frame_clock_us(pacer), pacer.deadline_us)) {
  }
}
