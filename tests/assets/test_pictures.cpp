// The embedded media and the surfaces made from them.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/pictures.h"
#include "support/intro_fixture.h"

TEST(EmbeddedMedia, MessageHasItsFixedForm) {
  const EmbeddedBlob& m = EMBEDDED_ASSETS.message;
  ASSERT_EQ(m.size, 823u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(m.bytes[i], ' ') << i;
  for (size_t i = 0; i < m.size; ++i) {
    EXPECT_GE(m.bytes[i], 32) << i;
    EXPECT_LE(m.bytes[i], 90) << i;
  }
}

TEST(EmbeddedMedia, ModuleIsAnS3m) {
  ASSERT_GT(EMBEDDED_ASSETS.music.size, 96u);
  EXPECT_EQ(std::memcmp(EMBEDDED_ASSETS.music.bytes + 44, "SCRM", 4), 0);
}

TEST(EmbeddedMedia, TheProgramBindsToSdl12) {
  // libmikmod pulls SDL 2 into the process; our calls must reach SDL 1.2.
  const SDL_version* linked = SDL_Linked_Version();
  EXPECT_EQ(linked->major, 1);
  EXPECT_EQ(linked->minor, 2);
}

TEST_F(SdlVideo, PicturesDecodeWithoutAVideoModeAndConvertWithOne) {
  SDL_Surface* background = decode_picture(EMBEDDED_ASSETS.background);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->w, 320);
  EXPECT_EQ(background->h, 240);
  EXPECT_EQ(background->format->BitsPerPixel, 8);
  SDL_Surface* font = decode_picture(EMBEDDED_ASSETS.font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->w, 1180);
  EXPECT_EQ(font->h, 20);
  SDL_FreeSurface(background);
  SDL_FreeSurface(font);
  EXPECT_EQ(decode_picture(EmbeddedBlob{EMBEDDED_ASSETS.font.bytes, 40}), nullptr)
      << "a truncated picture gives no surface";
}

TEST_F(SdlVideo, BackgroundCopiesAreSeparateAndEqualIn565) {
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  ASSERT_NE(s.dimmed_background, nullptr);
  EXPECT_NE(s.background, s.dimmed_background);
  EXPECT_NE(s.background->pixels, s.dimmed_background->pixels);
  for (SDL_Surface* copy : {s.background, s.dimmed_background}) {
    EXPECT_EQ(copy->format->BitsPerPixel, 16);
    EXPECT_EQ(copy->format->Rmask, 0xF800u);
    EXPECT_EQ(copy->format->Gmask, 0x07E0u);
    EXPECT_EQ(copy->format->Bmask, 0x001Fu);
  }
  // Each pixel is the palette colour truncated to 5-6-5.
  SDL_Surface* decoded = decode_picture(EMBEDDED_ASSETS.background);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Uint8 index = static_cast<const Uint8*>(decoded->pixels)[y * decoded->pitch + x];
      const SDL_Color c = decoded->format->palette->colors[index];
      const uint16_t want =
          static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
      ASSERT_EQ(pixel_at(s.background, x, y), want) << x << "," << y;
      ASSERT_EQ(pixel_at(s.dimmed_background, x, y), want) << x << "," << y;
    }
  }
  SDL_FreeSurface(decoded);
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
}

TEST_F(SdlVideo, FontIsBlackMagentaAndRedWithMagentaTransparent) {
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_font(s);
  ASSERT_NE(s.font, nullptr);
  const uint16_t magenta = 0xF81F, red = 0xF800, black = 0x0000;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(pixel_at(s.font, x, y), black) << "space cell " << x << "," << y;
  }
  int magentas = 0, reds = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 1180; ++x) {
      const uint16_t p = pixel_at(s.font, x, y);
      ASSERT_TRUE(p == magenta || p == red || p == black) << x << "," << y;
      magentas += p == magenta;
      reds += p == red;
    }
  }
  EXPECT_GT(magentas, 0);
  EXPECT_GT(reds, 0);
  // Drawn onto green, magenta leaves green, red and black are copied.
  SDL_Surface* target =
      SDL_CreateRGBSurface(SDL_SWSURFACE, 1180, 20, 16, 0xF800, 0x07E0, 0x001F, 0);
  SDL_FillRect(target, nullptr, 0x07E0);
  SDL_BlitSurface(s.font, nullptr, target, nullptr);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 1180; ++x) {
      const uint16_t p = pixel_at(s.font, x, y);
      ASSERT_EQ(pixel_at(target, x, y), p == magenta ? 0x07E0 : p) << x << "," << y;
    }
  }
  SDL_FreeSurface(target);
  SDL_FreeSurface(s.font);
}
