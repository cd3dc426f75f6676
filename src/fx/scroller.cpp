// The wave scroller: 18 columns of 10 strips, three blits per strip.
#include "fx/scroller.h"

#include "display/display.h"

static_assert(COS_TABLE[0] == 127 && COS_TABLE[32] == 90 && COS_TABLE[64] == 0 &&
                  COS_TABLE[128] == -127 && COS_TABLE[192] == 0,
              "cosine table");

void build_glyph_x(int glyph_x[256]) {
  for (int c = 0; c < 256; ++c) {
    glyph_x[c] = (c >= 32 && c <= 254) ? GLYPH_SIZE * (c - 32) : 0;
  }
}

SDL_Surface* create_slice() {
  SDL_Surface* slice =
      SDL_CreateRGBSurface(SDL_HWSURFACE, STRIP_WIDTH, GLYPH_SIZE, 16, 0xF800, 0x07E0, 0x001F, 0);
  if (slice != nullptr) SDL_SetColorKey(slice, SDL_SRCCOLORKEY, SDL_MapRGB(slice->format, 0, 0, 0));
  return slice;
}

void draw_scroller(IntroState& s) {
  const unsigned char* message = s.assets->message.bytes;
  int x0 = s.scroller.scroll_x;
  uint8_t phase = s.scroller.phase_base;
  int t = s.scroller.text_pos;
  for (int column = 0; column < SCROLL_COLUMNS; ++column) {
    uint8_t p = phase;
    // Unsigned character codes: the same frame whatever the signedness of char.
    const int g = s.glyph_x[message[t]];
    for (int k = 0; k < GLYPH_SIZE; k += STRIP_WIDTH) {
      const int y = (COS_TABLE[p] >> 1) + SCROLL_BASELINE;
      const int x = x0 + k;
      blit_region(s.dimmed_background, s.slice, x, y, 0, 0, STRIP_WIDTH, GLYPH_SIZE);
      blit_region(s.font, s.slice, g + k, 0, 0, 0, STRIP_WIDTH, GLYPH_SIZE);
      blit_region(s.slice, s.back_buffer, 0, 0, x, y, STRIP_WIDTH, GLYPH_SIZE);
      ++p;  // wraps at 256
    }
    if (++t == MESSAGE_LENGTH) t = 0;
    phase = static_cast<uint8_t>(phase + PHASE_STEP_PER_COLUMN);
    x0 += GLYPH_SIZE;
  }
}

void advance_scroller(ScrollerState& scroller) {
  scroller.scroll_x -= SCROLL_STEP;
  scroller.phase_base = static_cast<uint8_t>(scroller.phase_base + SCROLL_STEP);
  if (scroller.scroll_x == -GLYPH_SIZE) {
    if (++scroller.text_pos == MESSAGE_LENGTH) scroller.text_pos = 0;
    scroller.phase_base = static_cast<uint8_t>(scroller.phase_base + PHASE_STEP_PER_COLUMN);
    scroller.scroll_x = 0;
  }
}
