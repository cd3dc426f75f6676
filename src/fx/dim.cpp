// Background dimming, once at start-up.
#include "fx/dim.h"

#include <SDL.h>

void build_dim_table(uint8_t table[256]) {
  for (int v = 0; v < 256; ++v) {
    table[v] = static_cast<uint8_t>(dim_level(v));
  }
}

uint16_t get_pixel16(const SDL_Surface* surface, int x, int y) {
  const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
  return *reinterpret_cast<const uint16_t*>(row + x * surface->format->BytesPerPixel);
}

void put_pixel16(SDL_Surface* surface, int x, int y, uint16_t pixel) {
  uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
  *reinterpret_cast<uint16_t*>(row + x * surface->format->BytesPerPixel) = pixel;
}

void dim_surface(SDL_Surface* surface) {
  uint8_t table[256];
  build_dim_table(table);
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked) SDL_LockSurface(surface);
  for (int y = surface->h - 1; y >= 0; --y) {
    for (int x = surface->w - 1; x >= 0; --x) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(get_pixel16(surface, x, y), surface->format, &r, &g, &b, &a);
      put_pixel16(
          surface, x, y,
          static_cast<uint16_t>(SDL_MapRGBA(surface->format, table[r], table[g], table[b], a)));
    }
  }
  if (locked) SDL_UnlockSurface(surface);
}
