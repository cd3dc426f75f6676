// IntroState: the one record of program state, alive from start-up until the
// hand-over. Every surface, the module and the pacer live here.
#pragma once

#include <SDL.h>
#include <mikmod.h>
#include <cstdint>

#include "assets/embedded.h"

// Wave scroller position, all zero at the start.
struct ScrollerState {
  int scroll_x;        // left edge of the first column, 0 down to -(GLYPH_SIZE - SCROLL_STEP)
  uint8_t phase_base;  // cosine-table index of the first column's first strip
  int text_pos;        // message index shown in the first column, 0..822
};

// Seconds and microseconds of a wall-clock reading.
struct ClockTime {
  uint32_t seconds;
  uint32_t microseconds;
};

// Where the pacer reads the time; the real clock unless a test replaces it.
using ClockReader = ClockTime (*)();

struct FramePacer {
  uint32_t period_us;
  bool first_frame;
  uint32_t deadline_us;
  uint32_t last_reading_us;  // the clock reading before the current one
  ClockTime clock_base;      // {0, 0}: no reading taken yet
  ClockReader read_clock;
};

struct IntroState {
  const EmbeddedAssets* assets;

  // lifecycle
  SDL_Joystick* joystick;
  bool quit_requested;
  SDL_Event event;

  // display and TV output
  bool tv_out;
  uint8_t tv_x;
  uint8_t tv_y;
  uint8_t tv_x_max;  // how far the pad can move the picture (display/layouts.h)
  uint8_t tv_y_max;
  SDL_Surface* display;
  bool display_blanked;  // new, or cleared by a pad press, since a frame was last shown
  SDL_Surface* back_buffer;
  Uint32 clear_pixel;

  // pictures
  SDL_Surface* background;
  SDL_Surface* dimmed_background;
  SDL_Surface* font;
  SDL_Surface* slice;

  int glyph_x[256];  // font x of each character code's cell
  ScrollerState scroller;
  FramePacer pacer;

  // music
  bool music_ready;        // MikMod_Init succeeded: the module can be loaded
  bool music_init_called;  // MikMod_Init ran, with whatever result: MikMod_Exit follows
  MODULE* module;
  SDL_RWops* module_stream;
};
