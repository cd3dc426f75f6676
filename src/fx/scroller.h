// The wave scroller: the message runs right to left along a cosine wave,
// drawn in 2 x 20 strips composed in a small slice surface from the dimmed
// picture and the font.
#pragma once

#include "fx/wave.h"
#include "intro_state.h"

void build_glyph_x(int glyph_x[256]);

// The 2 x 20 scratch surface, black transparent; null if it cannot be made.
SDL_Surface* create_slice();

void draw_scroller(IntroState& s);
void advance_scroller(ScrollerState& scroller);
