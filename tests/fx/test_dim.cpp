// Background dimming: the level table, single pixels, and the whole picture.
#include <gtest/gtest.h>

#include "assets/pictures.h"
#include "fx/dim.h"
#include "support/intro_fixture.h"

TEST(DimTable, EntriesAreThirteenTwentiethsRoundedDown) {
  uint8_t table[256];
  build_dim_table(table);
  const int listed[][2] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {128, 83}, {200, 130}, {255, 165}};
  for (const auto& e : listed) EXPECT_EQ(table[e[0]], e[1]) << "entry " << e[0];
  for (int v = 0; v < 256; ++v) EXPECT_EQ(table[v], 13 * v / 20) << "entry " << v;
}

class DimPixels : public SdlVideo {};

TEST_F(DimPixels, LevelsThatBecomeBlackAndLevelsThatSurvive) {
  struct Case {
    uint16_t in, out;
    const char* what;
  };
  const Case cases[] = {
      {0xFFFF, 0xA534, "white"},        {0x0000, 0x0000, "black"},
      {0x0800, 0x0000, "red level 1"},  {0x0020, 0x0000, "green level 1"},
      {0x0001, 0x0000, "blue level 1"}, {0x0821, 0x0000, "all levels 1"},
      {0x1000, 0x0800, "red level 2"},  {0x0040, 0x0020, "green level 2"},
      {0x0002, 0x0001, "blue level 2"}, {0xF800, 0xA000, "full red"},
  };
  SDL_Surface* surface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
  for (const Case& c : cases) {
    SDL_FillRect(surface, nullptr, c.in);
    dim_surface(surface);
    EXPECT_EQ(pixel_at(surface, 0, 0), c.out) << c.what;
    EXPECT_EQ(pixel_at(surface, 319, 239), c.out) << c.what << " (last pixel)";
    EXPECT_EQ(pixel_at(surface, 160, 120), c.out) << c.what;
  }
  SDL_FreeSurface(surface);
}

class DimPicture : public PreparedIntro {};

TEST_F(DimPicture, EveryPixelIsDimmedOnceAndTheBrightCopyIsUntouched) {
  SDL_Surface* decoded = decode_picture(EMBEDDED_ASSETS.background);
  SDL_Surface* fresh = SDL_DisplayFormat(decoded);
  SDL_FreeSurface(decoded);
  ASSERT_NE(fresh, nullptr);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint16_t bright = pixel_at(fresh, x, y);
      ASSERT_EQ(pixel_at(s.background, x, y), bright) << x << "," << y;
      // Unpack 5-6-5 with bit replication, scale, pack again.
      const int r = ((bright >> 11) << 3) | ((bright >> 11) >> 2);
      const int g = (((bright >> 5) & 63) << 2) | (((bright >> 5) & 63) >> 4);
      const int b = ((bright & 31) << 3) | ((bright & 31) >> 2);
      const int want =
          ((13 * r / 20) >> 3) << 11 | ((13 * g / 20) >> 2) << 5 | ((13 * b / 20) >> 3);
      ASSERT_EQ(pixel_at(s.dimmed_background, x, y), want) << x << "," << y;
    }
  }
  SDL_FreeSurface(fresh);
}
