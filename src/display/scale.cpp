// Pixel-block enlargement of 16-bit surfaces, for the desktop preview.
#include "display/scale.h"

#include <cstring>

void scale_rect(SDL_Surface* from, SDL_Surface* to, const SDL_Rect& area, int k) {
  if (SDL_MUSTLOCK(from) && SDL_LockSurface(from) != 0) return;
  if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) {
    if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
    return;
  }
  const size_t row_bytes = static_cast<size_t>(area.w) * k * sizeof(Uint16);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const Uint16* src = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(from->pixels) +
                                                        y * from->pitch) + area.x;
    Uint8* first = static_cast<Uint8*>(to->pixels) + y * k * to->pitch;
    Uint16* dst = reinterpret_cast<Uint16*>(first) + area.x * k;
    for (int x = 0; x < area.w; ++x) {
      for (int i = 0; i < k; ++i) *dst++ = src[x];
    }
    // The other k - 1 rows of the blocks are the same as the first.
    const Uint8* widened = first + area.x * k * sizeof(Uint16);
    for (int r = 1; r < k; ++r) std::memcpy(first + r * to->pitch + area.x * k * sizeof(Uint16), widened, row_bytes);
  }
  if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
  if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
}
