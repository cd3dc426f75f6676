// Background dimming: the darker copy of the picture that the scroll band's
// letters show.
#pragma once

#include <cstdint>

// Without SDL's header, so that the media generators and the maker's tools
// can take the ratio from here.
struct SDL_Surface;

// The darker copy's share of each colour level, in percent. A build of the
// tests can set another (INTRO_DIM_PERCENT) to show that every user follows.
#ifndef INTRO_DIM_PERCENT
#define INTRO_DIM_PERCENT 65
#endif
constexpr int DIM_PERCENT = INTRO_DIM_PERCENT;
static_assert(DIM_PERCENT > 0 && DIM_PERCENT <= 100, "the dimming keeps a share of each level");

// One 8-bit colour level dimmed: v * DIM_PERCENT / 100, rounded down.
constexpr int dim_level(int v) { return v * DIM_PERCENT / 100; }

// table[v] = dim_level(v), for each 8-bit colour level.
void build_dim_table(uint8_t table[256]);

// Scales red, green and blue of every pixel of a 16-bit surface by
// DIM_PERCENT, in place.
void dim_surface(SDL_Surface* surface);

uint16_t get_pixel16(const SDL_Surface* surface, int x, int y);
void put_pixel16(SDL_Surface* surface, int x, int y, uint16_t pixel);
