// Shared pieces of the benchmarks: the intro's state prepared as at start-up
// on SDL's dummy video driver, a bare replay of one frame's library calls,
// and the module player on the silent driver.
#pragma once

#include <vector>

#include "fx/scroller.h"
#include "intro_state.h"

// Where one 2 x 20 strip of the band is cut from the dimmed picture (and put
// into the back buffer), and where its letter slice lies in the font.
struct StripPlace {
  Sint16 x;
  Sint16 y;
  Sint16 font_x;
};

// The strips of chosen frames, each frame_strips long.
struct BareFrames {
  int frames = 0;
  int strips_per_frame = 0;
  std::vector<StripPlace> strips;
  const StripPlace* frame(long i) const { return &strips[(i % frames) * strips_per_frame]; }
};

// Every 21st frame of the pass (one more than a character's frames): each
// character once, at every one of its scroll steps in turn, for a frame cost that stands for the
// whole message (how many of a strip's pixels a colour-keyed blit writes depends on the letter).
constexpr int SAMPLE_STRIDE = FRAMES_PER_CHARACTER + 1;

// The scroller's state at every SAMPLE_STRIDE-th frame of the pass.
std::vector<ScrollerState> sample_message_pass();

// SDL on the dummy video driver with the intro's own 320 x 240 x 16 display
// and back buffer; false when either could not be made.
bool open_display(IntroState& s);

// Everything prepare_pictures does, through the program's own function.
bool prepare_state(IntroState& s);

// Frees the pictures and closes SDL.
void close_display(IntroState& s);

// The places of every strip of the frames drawn from these scroller states,
// worked out once so that a bare frame is nothing but the library calls.
BareFrames record_bare_frames(const IntroState& s, const std::vector<ScrollerState>& frames);

// The background copy and the 540 strip blits of one frame, with the
// program's surfaces, colour keys and rectangles.
void bare_draw(const IntroState& s, const StripPlace* strips, int count);
// The back buffer onto the display and the update call.
void bare_show(const IntroState& s);

// Draws the frames both ways and compares the back buffers pixel for pixel:
// the bare replay must do exactly the program's drawing.
bool bare_matches_program(IntroState& s, const std::vector<ScrollerState>& frames,
                          const BareFrames& bare);

// Registers the silent driver and the S3M loader (once per process) and
// initialises the mixer with the intro's settings; false if that failed.
bool init_silent_mixer(IntroState& s);
// Loads the embedded module through the intro's reader.
void load_embedded_module(IntroState& s);
void free_module(IntroState& s);

// Bytes of 16-bit stereo audio that fall into video frame `frame` at the
// intro's mixing rate: 22100 / 60 sample frames on average.
unsigned audio_bytes_of_frame(long frame);
