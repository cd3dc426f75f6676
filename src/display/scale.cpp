// Pixel-block enlargement of 16-bit surfaces, for the desktop preview.
#include "display/scale.h"

#include <cstring>

namespace {

// One row widened: each pixel k times. k fixed at compile time, so that the
// compiler unrolls and vectorises the loop.
template <int K>
void widen_row(const Uint16* src, Uint16* dst, int w) {
  for (int x = 0; x < w; ++x) {
    for (int i = 0; i < K; ++i) dst[x * K + i] = src[x];
  }
}

void widen(const Uint16* src, Uint16* dst, int w, int k) {
  switch (k) {
    case 1:
      std::memcpy(dst, src, static_cast<size_t>(w) * sizeof(Uint16));
      break;
    case 2:
      widen_row<2>(src, dst, w);
      break;
    case 3:
      widen_row<3>(src, dst, w);
      break;
    case 4:
      widen_row<4>(src, dst, w);
      break;
    default:
      for (int x = 0; x < w; ++x)
        for (int i = 0; i < k; ++i) dst[x * k + i] = src[x];
  }
}

}  // namespace

void scale_rect(SDL_Surface* from, SDL_Surface* to, const SDL_Rect& area, int k) {
  if (SDL_MUSTLOCK(from) && SDL_LockSurface(from) != 0) return;
  if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) {
    if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
    return;
  }
  const size_t row_bytes = static_cast<size_t>(area.w) * k * sizeof(Uint16);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const Uint16* src =
        reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(from->pixels) + y * from->pitch) +
        area.x;
    Uint8* first = static_cast<Uint8*>(to->pixels) + y * k * to->pitch;
    widen(src, reinterpret_cast<Uint16*>(first) + area.x * k, area.w, k);
    // The other k - 1 rows of the blocks are the same as the first.
    const Uint8* widened = first + area.x * k * sizeof(Uint16);
    for (int r = 1; r < k; ++r)
      std::memcpy(first + r * to->pitch + area.x * k * sizeof(Uint16), widened, row_bytes);
  }
  if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
  if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
}
