// Background dimming: the darker copy of the picture that the scroll band's
// letters show.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr double DIM_FACTOR = 0.65;

// table[v] = trunc(v * DIM_FACTOR), for each 8-bit colour level.
void build_dim_table(uint8_t table[256]);

// Scales red, green and blue of every pixel of a 16-bit surface to 65 %, in place.
void dim_surface(SDL_Surface* surface);

uint16_t get_pixel16(const SDL_Surface* surface, int x, int y);
void put_pixel16(SDL_Surface* surface, int x, int y, uint16_t pixel);
