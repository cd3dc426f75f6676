// The browser's display: SDL's dummy video driver keeps the 16-bit display
// surface in memory, and presenting a rectangle copies it to the page's
// canvas, widened to 8-bit RGBA by repeating each channel's top bits below
// it (31 -> 255), as the capture tool widens its PNGs. The table and the
// canvas buffer live for the whole run.
#include <cstdint>
#include <cstdlib>

#include "display/display.h"
#include "display/widen_channel.h"
#include "web/page.h"

namespace {

uint32_t rgba_of[65536];  // little-endian R, G, B, A bytes of each 16-bit pixel
// As large as the largest layout's display, so that every TV state fits.
uint32_t canvas_pixels[LARGEST_DISPLAY_PIXELS];

void build_table(const SDL_PixelFormat* f) {
  for (Uint32 p = 0; p < 65536; ++p) {
    rgba_of[p] = uint32_t(widen_channel(p, f->Rmask, f->Rshift, f->Rloss)) |
                 uint32_t(widen_channel(p, f->Gmask, f->Gshift, f->Gloss)) << 8 |
                 uint32_t(widen_channel(p, f->Bmask, f->Bshift, f->Bloss)) << 16 | 0xFF000000u;
  }
}

void widen(const SDL_Surface* display, int x, int y, int w, int h) {
  for (int row = y; row < y + h; ++row) {
    const auto* in = reinterpret_cast<const uint16_t*>(
                         static_cast<const uint8_t*>(display->pixels) + row * display->pitch) +
                     x;
    uint32_t* out = canvas_pixels + row * display->w + x;
    for (int i = 0; i < w; ++i) out[i] = rgba_of[in[i]];
  }
}

}  // namespace

int start_video_library(Uint32 flags) {
  // SDL offers its dummy drivers only when asked for them by name; the page
  // draws and plays itself.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return SDL_Init(flags);
}

// The canvas shows whatever is presented.
bool video_driver_shows_pictures() { return true; }

SDL_Surface* open_display(int width, int height) {
  if (width * height > LARGEST_DISPLAY_PIXELS) return nullptr;  // larger than the canvas buffer
  SDL_Surface* display = SDL_SetVideoMode(width, height, 16, SDL_HWSURFACE);
  if (display == nullptr || display->format->BytesPerPixel != 2) return nullptr;
  build_table(display->format);
  return display;
}

// The page shows its own notice when the program cannot run.
void report_no_display(const char*) {}

void present_rect(SDL_Surface* display, const SDL_Rect& area) {
  widen(display, area.x, area.y, area.w, area.h);
  intro_page_show(reinterpret_cast<const uint8_t*>(canvas_pixels), display->w, display->h);
}
