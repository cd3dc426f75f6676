// The intro's main routine: start-up, the frame loop, shutdown and hand-over.
#pragma once

#include "app/hand_over.h"
#include "intro_state.h"

// Brings everything up in order. False when there is no display to draw on;
// whatever was brought up is then released by shut_down as usual.
bool start_up(IntroState& s);

// The start-up steps between the music and its start: the glyph table, the
// bright and dimmed pictures, the slice, the font and the clear pixel. Needs
// the display and the back buffer; false when a surface could not be made.
bool prepare_pictures(IntroState& s);

// Draws the next frame into the back buffer: the picture, then the band,
// and moves the band on by one scroll step (SCROLL_STEP, fx/wave.h).
void draw_frame(IntroState& s);

// One frame: draw_frame, then presentation, pacing, music, events.
void run_frame(IntroState& s);

// The frame tail: show the frame, wait for its deadline, feed the music.
void present_frame(IntroState& s);

void handle_events(IntroState& s);

void shut_down(IntroState& s);

// The whole program; returns only when neither hand-over target could be run.
int run_intro(IntroState& s, const HandOverTargets& targets);
int run_intro();
