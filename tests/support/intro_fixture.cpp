// Drawing fixtures for the tests.
#include "support/intro_fixture.h"

#include <cstdlib>

#include "assets/pictures.h"
#include "display/display.h"
#include "fx/dim.h"
#include "fx/scroller.h"

void SdlVideo::SetUp() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
  ASSERT_NE(screen, nullptr) << SDL_GetError();
}

void SdlVideo::TearDown() { SDL_Quit(); }

void PreparedIntro::SetUp() {
  SdlVideo::SetUp();
  s.assets = &EMBEDDED_ASSETS;
  s.display = screen;
  s.back_buffer = SDL_CreateRGBSurface(SDL_HWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
  build_glyph_x(s.glyph_x);
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  dim_surface(s.dimmed_background);
  s.slice = create_slice();
  prepare_font(s);
  ASSERT_NE(s.font, nullptr);
  s.clear_pixel = SDL_MapRGB(s.back_buffer->format, 0, 0, 0);
}

void PreparedIntro::TearDown() {
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
  SDL_FreeSurface(s.slice);
  SDL_FreeSurface(s.font);
  SDL_FreeSurface(s.back_buffer);
  SdlVideo::TearDown();
}

void TvDisplay::SetUp() {
  SdlVideo::SetUp();
  tv = SDL_CreateRGBSurface(SDL_SWSURFACE, 360, 288, 16, 0xF800, 0x07E0, 0x001F, 0);
  ASSERT_NE(tv, nullptr);
  SDL_FillRect(tv, nullptr, 0xFFFF);
  s.display = tv;
  s.tv_out = true;
  s.tv_x = 7;
  s.tv_y = 17;
  // The limits setup_display gives a 288-line TV.
  s.tv_x_max = display_layout(TvOutMode::On288).x_max;
  s.tv_y_max = display_layout(TvOutMode::On288).y_max;
  s.clear_pixel = 0;
}

void TvDisplay::TearDown() {
  SDL_FreeSurface(tv);
  SdlVideo::TearDown();
}

bool TvDisplay::blanked() const {
  for (int y = 0; y < tv->h; ++y)
    for (int x = 0; x < tv->w; ++x)
      if (pixel_at(tv, x, y) != 0) return false;
  return true;
}

uint16_t pixel_at(SDL_Surface* surface, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
  return reinterpret_cast<const uint16_t*>(row)[x];
}

void fill_surface(SDL_Surface* surface, uint16_t pixel) { SDL_FillRect(surface, nullptr, pixel); }
