// Frame pacing: a fixed 60 Hz grid counted from the first presented frame,
// waited for by spinning on a microsecond clock.
#pragma once

#include "app/intro_state.h"

constexpr int FRAME_RATE = 60;

// The wall clock (gettimeofday).
ClockTime read_wall_clock();

// Microseconds since the pacer's first clock reading, wrapping at 2^32.
uint32_t frame_clock_us(FramePacer& pacer);

void pacer_start(FramePacer& pacer);
void pacer_wait(FramePacer& pacer);

// True once `now` has reached `deadline`, also across the 2^32 wrap.
inline bool deadline_reached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}
