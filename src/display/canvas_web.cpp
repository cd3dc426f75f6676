// The display surface to the canvas: one table lookup a pixel into a buffer
// that lives for the whole run, then one hand-over to the page.
#include "display/canvas_web.h"

#include <cstdint>

#include "display/display.h"
#include "web/page.h"

namespace {

uint32_t rgba_of[65536];  // little-endian R, G, B, A bytes of each 16-bit pixel
const SDL_PixelFormat* table_format = nullptr;
uint32_t canvas_pixels[TV_WIDTH * TV_HEIGHT];

uint32_t channel(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss) {
  const int bits = 8 - loss;
  uint32_t value = ((pixel & mask) >> shift) << loss;
  for (int have = bits; have > 0 && have < 8; have += bits) value |= value >> bits;
  return value & 0xFF;
}

void build_table(const SDL_PixelFormat* f) {
  for (Uint32 p = 0; p < 65536; ++p) {
    rgba_of[p] = channel(p, f->Rmask, f->Rshift, f->Rloss) | channel(p, f->Gmask, f->Gshift, f->Gloss) << 8 |
                 channel(p, f->Bmask, f->Bshift, f->Bloss) << 16 | 0xFF000000u;
  }
  table_format = f;
}

}  // namespace

void copy_display_to_canvas(SDL_Surface* display) {
  if (display == nullptr || display->format->BytesPerPixel != 2) return;
  if (display->w > TV_WIDTH || display->h > TV_HEIGHT) return;
  if (table_format != display->format) build_table(display->format);
  uint32_t* out = canvas_pixels;
  for (int y = 0; y < display->h; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(display->pixels) +
                                                        y * display->pitch);
    for (int x = 0; x < display->w; ++x) *out++ = rgba_of[row[x]];
  }
  intro_page_show(reinterpret_cast<const uint8_t*>(canvas_pixels), display->w, display->h);
}
