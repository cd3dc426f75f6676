// Frame pacing: a fixed 60 Hz grid counted from the first presented frame,
// waited for by spinning on a microsecond clock. The clock is a wall clock,
// which NTP, a wake from suspend or a person can step: a step re-arms the grid.
#pragma once

#include "app/frame_rate.h"
#include "intro_state.h"

// The wall clock (gettimeofday).
ClockTime read_wall_clock();

// Microseconds since the pacer's first clock reading, wrapping at 2^32.
uint32_t frame_clock_us(FramePacer& pacer);

void pacer_start(FramePacer& pacer);
void pacer_wait(FramePacer& pacer);

// A reading further than this past its deadline is a clock step, not an
// overrun to catch up: the grid would otherwise run 60 frames per second of it at once.
constexpr uint32_t CLOCK_STEP_US = 1000000;

enum class PaceDecision {
  Wait,   // the deadline lies ahead
  Go,     // the deadline is reached, on the unchanged grid
  Rearm,  // the clock was stepped: lay the grid anew from this reading
};

// What one clock reading `now`, taken after `previous`, means for a frame
// waiting for `deadline`: a reading earlier than the one before it, or more
// than CLOCK_STEP_US past the deadline, is a step. Wrap-safe at 2^32. Pure,
// so that a pacer driven by another platform's frame callbacks decides alike.
PaceDecision pace_decision(uint32_t now, uint32_t previous, uint32_t deadline);

// Applies one reading to the pacer's grid; true when the frame may end. On
// a step the grid is re-armed: this frame ends now, the next one a period later.
bool pacer_take_reading(FramePacer& pacer, uint32_t now);

// True once `now` has reached `deadline`, also across the 2^32 wrap.
inline bool deadline_reached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}
