// The display: video mode and TV layout, the back buffer, presenting a
// frame, moving the picture on a TV display, and the two drawing helpers.
#pragma once

#include "app/intro_state.h"
#include "display/tv_probe.h"

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int TV_WIDTH = 360;
constexpr int TV_HEIGHT = 288;
constexpr int TV_X_MAX = TV_WIDTH - SCREEN_WIDTH;    // 40
constexpr int TV_Y_MAX = TV_HEIGHT - SCREEN_HEIGHT;  // 48

enum class TvDirection { Up, Left, Down, Right };

// The video mode and TV offsets for one probe result.
struct DisplayLayout {
  int width;
  int height;
  uint8_t tv_x;
  uint8_t tv_y;
  bool tv_out;
};

DisplayLayout display_layout(TvOutMode mode);

// Sets the video mode; tests stand in for a framebuffer that cannot give
// the TV sizes.
using VideoModeSetter = SDL_Surface* (*)(int width, int height, int bpp, Uint32 flags);
extern VideoModeSetter set_video_mode;

// Probes the TV output, sets the video mode and the TV fields, then creates
// the back buffer. Either surface is null when the library refused it; a
// TV mode that is refused gives the handheld screen's layout instead.
void setup_display(IntroState& s);
void setup_display(IntroState& s, TvOutMode mode);

void show_back_buffer(IntroState& s);
void adjust_tv_offset(IntroState& s, TvDirection direction);

void blit_region(SDL_Surface* src, SDL_Surface* dst, int sx, int sy, int dx, int dy, int w, int h);
void fill_region(SDL_Surface* surface, int x, int y, int w, int h, Uint32 pixel);
