// The desktop preview's enlargement: each pixel of a rectangle becomes a
// k x k block at k times its place, and nothing outside the blocks changes.
#include <gtest/gtest.h>

#include "display/scale.h"
#include "support/intro_fixture.h"

namespace {

SDL_Surface* surface_565(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

}  // namespace

TEST(ScaledPreview, EachPixelOfTheRectangleBecomesABlock) {
  struct Case {
    int k;
    SDL_Rect area;
  };
  const Case cases[] = {
      {1, {0, 0, 360, 288}}, {2, {0, 0, 360, 288}}, {3, {7, 17, 320, 240}},
      {4, {0, 0, 360, 288}}, {2, {359, 287, 1, 1}}, {3, {40, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x" + std::to_string(c.k) + " at " + std::to_string(c.area.x) + "," +
                 std::to_string(c.area.y));
    SDL_Surface* from = surface_565(360, 288);
    SDL_Surface* to = surface_565(360 * c.k, 288 * c.k);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // A different value in every pixel, so that a block from a neighbour shows.
    for (int y = 0; y < 288; ++y)
      for (int x = 0; x < 360; ++x)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(from->pixels) + y * from->pitch)[x] =
            static_cast<uint16_t>(y * 360 + x + 1);
    const uint16_t UNTOUCHED = 0;
    fill_surface(to, UNTOUCHED);
    scale_rect(from, to, c.area, c.k);
    long wrong = 0;
    for (int y = 0; y < to->h; ++y) {
      for (int x = 0; x < to->w; ++x) {
        const int sx = x / c.k, sy = y / c.k;
        const bool inside = sx >= c.area.x && sx < c.area.x + c.area.w && sy >= c.area.y &&
                            sy < c.area.y + c.area.h;
        const uint16_t want = inside ? pixel_at(from, sx, sy) : UNTOUCHED;
        if (pixel_at(to, x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
  }
}
