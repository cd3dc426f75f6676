// The desktop's enlarged preview: a rectangle of a 16-bit surface copied to a
// surface k times as large, each pixel as a k x k block.
#pragma once

#include <SDL.h>

// Copies `area` of `from` (inside it) to `to` at k times the place and size;
// `to` must be at least k times as large. Allocates nothing.
void scale_rect(SDL_Surface* from, SDL_Surface* to, const SDL_Rect& area, int k);
