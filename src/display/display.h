// The display: video mode and TV layout, the back buffer, presenting a
// frame, moving the picture on a TV display, and the two drawing helpers.
#pragma once

#include "display/tv_probe.h"
#include "intro_state.h"
#include "platform.h"  // the display's platform part: open_display, present_rect, ...

enum class TvDirection { Up, Left, Down, Right };

// The video mode, the TV offsets and their limits for one probe result: its
// row of TV_LAYOUTS (display/layouts.h).
const TvLayout& display_layout(TvOutMode mode);

// How setup_display opens the display (open_display); tests stand in for a
// framebuffer that cannot give the TV sizes.
using DisplayOpener = SDL_Surface* (*)(int width, int height);
extern DisplayOpener display_opener;

// Probes the TV output, sets the video mode and the TV fields, then creates
// the back buffer. Either surface is null when the library refused it; a
// TV mode that is refused gives the handheld screen's layout instead.
void setup_display(IntroState& s);
void setup_display(IntroState& s, TvOutMode mode);

// The part of the w x h rectangle at (x, y) that lies on the surface: the
// library ignores an update that does not fit.
SDL_Rect clip_to_surface(const SDL_Surface* surface, int x, int y, int w, int h);

void show_back_buffer(IntroState& s);
void adjust_tv_offset(IntroState& s, TvDirection direction);

void blit_region(SDL_Surface* src, SDL_Surface* dst, int sx, int sy, int dx, int dy, int w, int h);
void fill_region(SDL_Surface* surface, int x, int y, int w, int h, Uint32 pixel);
