// What the committed pictures must give the scroller: band rows on which the
// letters read, counters that open, letters without cracks, and punctuation
// that stays with its word on the wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/pictures.h"
#include "support/intro_fixture.h"

namespace {

constexpr uint16_t MAGENTA = 0xF81F, RED = 0xF800, BLACK = 0x0000;

double linear(int v8) {
  const double v = v8 / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// 8-bit levels of a 5-6-5 pixel, as a display widens them.
void levels(uint16_t p, int& r, int& g, int& b) {
  const int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  r = (r5 << 3) | (r5 >> 2);
  g = (g6 << 2) | (g6 >> 4);
  b = (b5 << 3) | (b5 >> 2);
}

// One 20 x 20 cell of the font surface.
struct Cell {
  uint16_t px[20][20];
};

Cell cell_of(SDL_Surface* font, char c) {
  Cell cell{};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) cell.px[y][x] = pixel_at(font, 20 * (c - 32) + x, y);
  return cell;
}

// Sizes of the black regions that do not reach the cell's edge (4-connected).
std::vector<int> counters(const Cell& cell) {
  std::vector<int> sizes;
  bool seen[20][20] = {};
  for (int y0 = 0; y0 < 20; ++y0)
    for (int x0 = 0; x0 < 20; ++x0) {
      if (seen[y0][x0] || cell.px[y0][x0] != BLACK) continue;
      std::vector<int> stack{y0 * 20 + x0};
      seen[y0][x0] = true;
      int size = 0;
      bool edge = false;
      while (!stack.empty()) {
        const int x = stack.back() % 20, y = stack.back() / 20;
        stack.pop_back();
        ++size;
        edge = edge || x == 0 || y == 0 || x == 19 || y == 19;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          const int nx = x + dx[k], ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx > 19 || ny > 19 || seen[ny][nx] || cell.px[ny][nx] != BLACK) continue;
          seen[ny][nx] = true;
          stack.push_back(ny * 20 + nx);
        }
      }
      if (!edge) sizes.push_back(size);
    }
  return sizes;
}

class FontCells : public SdlVideo {
 protected:
  void SetUp() override {
    SdlVideo::SetUp();
    s.assets = &EMBEDDED_ASSETS;
    prepare_font(s);
    ASSERT_NE(s.font, nullptr);
  }
  void TearDown() override {
    SDL_FreeSurface(s.font);
    SdlVideo::TearDown();
  }
  IntroState s{};
};

}  // namespace

TEST_F(SdlVideo, BandRowsAreLightEnoughForTheBodyAndDarkOrBrightEnoughForTheOutline) {
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  const double red = 0.2126 * linear(255);
  int light = 0, contrast = 0, total = 0;
  for (int y = 46; y <= 211; ++y)
    for (int x = 0; x < 320; ++x) {
      int r, g, b;
      levels(pixel_at(s.background, x, y), r, g, b);
      // The body is the picture at 65 %: below a luma of 45 it differs from
      // the picture around the letter by fewer than 16 levels.
      light += 299 * r + 587 * g + 114 * b >= 45000;
      const double l = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
      contrast += (std::max(l, red) + 0.05) >= 1.5 * (std::min(l, red) + 0.05);
      ++total;
    }
  EXPECT_GE(light, total * 75 / 100) << "pixels with luma >= 45";
  EXPECT_GE(contrast, total * 90 / 100) << "pixels the red outline stands out against";
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
}

TEST_F(FontCells, CountersShowThePictureThroughTheOutline) {
  struct Case {
    char c;
    int counters;
  };
  const Case cases[] = {{'A', 1}, {'B', 2}, {'8', 2}, {'O', 1}, {'D', 1}, {'0', 1}};
  for (const Case& k : cases) {
    const std::vector<int> found = counters(cell_of(s.font, k.c));
    ASSERT_EQ(int(found.size()), k.counters) << k.c;
    for (int size : found) EXPECT_GE(size, 6) << k.c << ": a counter of " << size << " pixels";
  }
}

TEST_F(FontCells, MAndWHaveNoRedCracksBetweenTheirStrokes) {
  for (char c : {'M', 'W'}) {
    const Cell cell = cell_of(s.font, c);
    int cracks = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 1; x + 2 < 20; ++x) {
        // Red one or two pixels wide with body on both sides.
        const bool one = cell.px[y][x] == RED && cell.px[y][x - 1] == MAGENTA && cell.px[y][x + 1] == MAGENTA;
        const bool two = cell.px[y][x] == RED && cell.px[y][x + 1] == RED && cell.px[y][x - 1] == MAGENTA &&
                         cell.px[y][x + 2] == MAGENTA;
        cracks += one || two;
      }
    // One is the point of the letter's notch; converging strokes leave a dozen or more.
    EXPECT_LE(cracks, 1) << c;
  }
}

TEST_F(FontCells, PunctuationIsHeavyAndSitsAgainstTheLetterBeforeIt) {
  struct Case {
    char c;
    int lowest_row;  // of the ink: the baseline's outline row, or the tail below it
  };
  const Case cases[] = {{'.', 17}, {',', 19}, {':', 17}, {';', 19}, {'!', 17}, {'?', 17}};
  for (const Case& k : cases) {
    const Cell cell = cell_of(s.font, k.c);
    int first_column = 20, lowest = -1, body = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        if (cell.px[y][x] == BLACK) continue;
        first_column = std::min(first_column, x);
        lowest = std::max(lowest, y);
        body += cell.px[y][x] == MAGENTA;
      }
    EXPECT_LE(first_column, 1) << k.c;
    EXPECT_EQ(lowest, k.lowest_row) << k.c;
    EXPECT_GE(body, 16) << k.c << ": a mark lighter than a 4 x 4 dot reads as a speck";
  }
}
