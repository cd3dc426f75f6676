// What the committed media must give the scroller: band rows on which the
// letters read, counters that open, letters without cracks, punctuation
// that stays with its word on the wave, an outline without gaps in the
// frames of a pass, and a short pause where the message wraps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/intro.h"
#include "assets/pictures.h"
#include "fx/scroller.h"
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
          if (nx < 0 || ny < 0 || nx > 19 || ny > 19 || seen[ny][nx] || cell.px[ny][nx] != BLACK)
            continue;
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

namespace {

// What the picture gives the letters over rows top..bottom.
struct BandShares {
  int light = 0;     // luma >= 45: the 65 % body differs from the picture around it
  int contrast = 0;  // the red outline stands 1.5 : 1 off the picture
  int strong = 0;    // ... and 3 : 1
  int clear = 0;     // ... and 3.5 : 1
  int warm = 0;      // warm pixels lighter than the outline that miss 3.5 : 1
  int total = 0;
};

BandShares band_shares(SDL_Surface* picture, int top, int bottom) {
  const double red = 0.2126 * linear(255);
  BandShares b;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < 320; ++x) {
      int r, g, bl;
      levels(pixel_at(picture, x, y), r, g, bl);
      b.light += 299 * r + 587 * g + 114 * bl >= 45000;
      const double l = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(bl);
      const double ratio = (std::max(l, red) + 0.05) / (std::min(l, red) + 0.05);
      b.contrast += ratio >= 1.5;
      b.strong += ratio >= 3.0;
      b.clear += ratio >= 3.5;
      // The last of the sun, in the pass at 148,139, may stay as it is.
      const bool sun = (x - 148) * (x - 148) + (y - 139) * (y - 139) <= 81;
      b.warm += !sun && r > bl && 299 * r + 587 * g + 114 * bl > 299 * 255 && ratio < 3.5;
      ++b.total;
    }
  return b;
}

}  // namespace

TEST_F(SdlVideo, BandRowsAreLightEnoughForTheBodyAndDarkOrBrightEnoughForTheOutline) {
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  const BandShares band = band_shares(s.background, 46, 211);
  EXPECT_GE(band.light, band.total * 75 / 100) << "pixels with luma >= 45";
  EXPECT_GE(band.contrast, band.total * 90 / 100) << "pixels the red outline stands out against";
  // Rows 46..192 are those the letters cross on the wave.
  const BandShares letters = band_shares(s.background, 46, 192);
  EXPECT_GE(letters.light, letters.total * 75 / 100)
      << "pixels with luma >= 45 in the letters' rows";
  EXPECT_GE(letters.strong, letters.total * 3 / 4)
      << "pixels the red outline stands 3 : 1 off, in the letters' rows";
  EXPECT_GE(letters.clear, letters.total / 4)
      << "pixels the red outline stands 3.5 : 1 off, in the letters' rows";
  // A lit cloud or a glint of sunset that the outline cannot stand clear
  // of melts the letter crossing it.
  EXPECT_EQ(letters.warm, 0) << "warm highlights in the letters' rows";
  // And every 10 of those rows on their own: where the sky glows over the
  // mountains the outline melted into it while the average still passed.
  for (int top = 46; top <= 192; top += 10) {
    const BandShares rows = band_shares(s.background, top, std::min(top + 9, 192));
    EXPECT_GE(rows.strong, rows.total * 3 / 4) << "rows " << top << "..." << std::min(top + 9, 192);
  }
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
}

TEST_F(SdlVideo, TheLogoEndsTwoRowsAboveTheLettersCrest) {
  // At the wave's crest a letter's outline runs along row 46; the logo's
  // dark outline and shadow must leave the two rows above it to the sky.
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  int ink = 0;
  for (int y = 44; y <= 45; ++y)
    for (int x = 0; x < 320; ++x) {
      int r, g, b;
      levels(pixel_at(s.background, x, y), r, g, b);
      ink += 299 * r + 587 * g + 114 * b < 20000;
    }
  EXPECT_EQ(ink, 0) << "logo pixels in rows 44..45";
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
}

TEST_F(SdlVideo, TheWaterlineIsNoRuledLine) {
  // Row 165, right under the lake's surface, once held a row of bright
  // dashes across the lake: no more light there than in the rows around it.
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  prepare_background(s);
  ASSERT_NE(s.background, nullptr);
  auto light = [&](int y) {
    int n = 0;
    for (int x = 0; x < 320; ++x) {
      int r, g, b;
      levels(pixel_at(s.background, x, y), r, g, b);
      n += 299 * r + 587 * g + 114 * b > 80000;
    }
    return n;
  };
  int around = 0;
  for (int y : {163, 164, 166, 167}) around = std::max(around, light(y));
  EXPECT_LE(light(165), around);
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
}

TEST_F(FontCells, CountersShowThePictureThroughTheOutline) {
  struct Case {
    char c;
    int counters;
  };
  const Case cases[] = {{'A', 1}, {'B', 2}, {'8', 2}, {'O', 1},
                        {'D', 1}, {'0', 1}, {'6', 1}, {'9', 1}};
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
        const bool one =
            cell.px[y][x] == RED && cell.px[y][x - 1] == MAGENTA && cell.px[y][x + 1] == MAGENTA;
        const bool two = cell.px[y][x] == RED && cell.px[y][x + 1] == RED &&
                         cell.px[y][x - 1] == MAGENTA && cell.px[y][x + 2] == MAGENTA;
        cracks += one || two;
      }
    // One is the point of the letter's notch; converging strokes leave a dozen or more.
    EXPECT_LE(cracks, 1) << c;
  }
}

TEST_F(FontCells, PunctuationIsHeavyAndCentredInItsCell) {
  // A mark pushed to one side of its 20-pixel cell leaves a word ending in a
  // wide gap; centred, its dots stand in the two strips in the middle.
  struct Case {
    char c;
    int lowest_row;  // of the ink: the baseline's outline row, or the tail below it
  };
  const Case cases[] = {{'.', 17}, {',', 19}, {':', 17}, {';', 19}, {'!', 17}, {'?', 17}};
  for (const Case& k : cases) {
    const Cell cell = cell_of(s.font, k.c);
    int first_column = 20, last_column = -1, lowest = -1, body = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        if (cell.px[y][x] == BLACK) continue;
        first_column = std::min(first_column, x);
        last_column = std::max(last_column, x);
        lowest = std::max(lowest, y);
        body += cell.px[y][x] == MAGENTA;
      }
    EXPECT_LE(std::abs(first_column - (19 - last_column)), 1)
        << k.c << ": ink in columns " << first_column << ".." << last_column;
    EXPECT_EQ(lowest, k.lowest_row) << k.c;
    EXPECT_GE(body, 16) << k.c << ": a mark lighter than a 4 x 4 dot reads as a speck";
  }
}

namespace {

// A cell as the scroller shows it on a steep stretch of the wave: each
// 2-pixel strip `step` rows below the one before it. 0 is black, 1 body,
// 2 outline.
struct Stepped {
  static constexpr int H = 20 + 2 * 9 * 2;
  uint8_t px[H][20] = {};
};

Stepped stepped(const Cell& cell, int step) {
  Stepped out;
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) {
      const uint16_t p = cell.px[y][x];
      out.px[18 + y + (x / 2) * step][x] = p == BLACK ? 0 : (p == RED ? 2 : 1);
    }
  return out;
}

// Pieces (8-connected) of the pixels `keep` accepts.
template <typename Keep>
int pieces(const Stepped& g, Keep keep) {
  bool seen[Stepped::H][20] = {};
  int found = 0;
  for (int y0 = 0; y0 < Stepped::H; ++y0)
    for (int x0 = 0; x0 < 20; ++x0) {
      if (seen[y0][x0] || !keep(g.px[y0][x0])) continue;
      ++found;
      std::vector<int> stack{y0 * 20 + x0};
      seen[y0][x0] = true;
      while (!stack.empty()) {
        const int x = stack.back() % 20, y = stack.back() / 20;
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx > 19 || ny >= Stepped::H || seen[ny][nx] ||
                !keep(g.px[ny][nx]))
              continue;
            seen[ny][nx] = true;
            stack.push_back(ny * 20 + nx);
          }
      }
    }
  return found;
}

bool outline(uint8_t v) { return v == 2; }
bool ink(uint8_t v) { return v != 0; }

// First and last column of a cell's ink.
void ink_columns(const Cell& cell, int& first, int& last) {
  first = 20;
  last = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (cell.px[y][x] != BLACK) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
}

}  // namespace

TEST_F(FontCells, LettersAreWideEnoughToHoldAWordTogether) {
  // Cells are 20 pixels whatever the letter: a bare stem of an I left STILL
  // reading as ST I LL.
  for (char c = 'A'; c <= 'Z'; ++c) {
    int first, last;
    ink_columns(cell_of(s.font, c), first, last);
    EXPECT_GE(last - first + 1, 10) << c;
  }
}

TEST_F(FontCells, CrossbarAndWaistsShowThePictureThrough) {
  // Outline alone across the middle of A, B and 8 breaks the see-through body
  // in two; at least one row of body must cross it in the middle column.
  for (char c : {'A', 'B', '8'}) {
    const Cell cell = cell_of(s.font, c);
    int first, last;
    ink_columns(cell, first, last);
    const int middle = (first + last) / 2;
    int body_rows = 0;
    for (int y = 7; y <= 10; ++y) body_rows += cell.px[y][middle] == MAGENTA;
    EXPECT_GE(body_rows, 1) << c;
  }
}

TEST_F(FontCells, MAndWAreToldFromHByTheTipOfTheirV) {
  // Rows 1 and 16 are the body's cap line and baseline. H is open at both
  // in its middle; M's V runs down to the baseline and W's up to the cap line.
  struct Case {
    char c;
    bool ink_at_cap_line, ink_at_baseline;
  };
  const Case cases[] = {{'H', false, false}, {'M', false, true}, {'W', true, false}};
  for (const Case& k : cases) {
    const Cell cell = cell_of(s.font, k.c);
    int first, last;
    ink_columns(cell, first, last);
    const int middle = (first + last) / 2;
    EXPECT_EQ(cell.px[1][middle] != BLACK, k.ink_at_cap_line) << k.c;
    EXPECT_EQ(cell.px[16][middle] != BLACK, k.ink_at_baseline) << k.c;
  }
}

TEST_F(FontCells, ECountersShowTwoRowsOfPictureBetweenTheOutlines) {
  // Over a dark picture only the outline shows: one row of picture between
  // two red lines reads as a closed letter.
  const Cell cell = cell_of(s.font, 'E');
  int first, last;
  ink_columns(cell, first, last);
  const int x = first + 7;  // past the stem, under the bars
  std::vector<int> gaps;
  int run = 0;
  bool inked_above = false;
  for (int y = 0; y < 20; ++y) {
    if (cell.px[y][x] == BLACK) {
      ++run;
      continue;
    }
    if (inked_above && run > 0) gaps.push_back(run);
    inked_above = true;
    run = 0;
  }
  ASSERT_EQ(gaps.size(), 2u);
  for (int gap : gaps) EXPECT_GE(gap, 2);
}

TEST_F(FontCells, EveryBarOfEAndFCarriesBodyPastTheStem) {
  // A bar of outline alone is a red line over a dark picture: E's middle
  // bar read so, in the commonest letter.
  struct Case {
    char c;
    int bars;
  };
  for (const Case& k : {Case{'E', 3}, Case{'F', 2}}) {
    const Cell cell = cell_of(s.font, k.c);
    int first, last;
    ink_columns(cell, first, last);
    int bars = 0;
    for (int y = 0; y < 20; ++y)
      bars += cell.px[y][first + 7] == MAGENTA && (y == 0 || cell.px[y - 1][first + 7] != MAGENTA);
    EXPECT_EQ(bars, k.bars) << k.c;
  }
}

TEST_F(FontCells, ExclamationIsATallTaperingStrokeNotAColon) {
  // "PLAY!" read "PLAY:" when the mark was the colon moved by a row.
  struct Case {
    char c;
    bool stroke;  // upper piece at least twice the lower's height, narrowing downwards
  };
  for (const Case& k : {Case{'!', true}, Case{':', false}}) {
    const Cell cell = cell_of(s.font, k.c);
    auto width = [&](int y) {
      int n = 0;
      for (int x = 0; x < 20; ++x) n += cell.px[y][x] != BLACK;
      return n;
    };
    std::vector<std::pair<int, int>> pieces;  // first and last row of each run of inked rows
    for (int y = 0; y < 20; ++y) {
      if (width(y) == 0) continue;
      if (pieces.empty() || pieces.back().second != y - 1)
        pieces.push_back({y, y});
      else
        pieces.back().second = y;
    }
    ASSERT_EQ(pieces.size(), 2u) << k.c;
    const int upper = pieces[0].second - pieces[0].first + 1;
    const int lower = pieces[1].second - pieces[1].first + 1;
    const bool tapers = width(pieces[0].first + 2) > width(pieces[0].second - 2);
    EXPECT_EQ(upper >= 2 * lower && tapers, k.stroke)
        << k.c << ": " << upper << " rows over " << lower;
  }
}

TEST_F(FontCells, OutlinesHoldTogetherWhereNeighbouringStripsStandTwoPixelsApart) {
  // Where the wave is steepest each strip stands up to two rows off the one
  // before it; the outline must not come apart into loose dashes there.
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    const Cell cell = cell_of(s.font, c);
    const int flat = pieces(stepped(cell, 0), outline);
    for (int step : {2, -2, 1, -1})
      EXPECT_LE(pieces(stepped(cell, step), outline), flat) << c << " stepped by " << step;
  }
}

TEST_F(FontCells, MarksKeepTheirDotsApartOnTheSteepestStretch) {
  // "CT:" read "C79" when the colon's dots ran into one slanted stroke.
  for (char c : {':', ';', '!', '?'}) {
    const Cell cell = cell_of(s.font, c);
    for (int step : {0, 2, -2})
      EXPECT_EQ(pieces(stepped(cell, step), ink), 2) << c << " stepped by " << step;
  }
}

namespace {

// Frames as the intro draws them, from the committed media.
class PassFrames : public PreparedIntro {
 protected:
  static std::vector<uint16_t> pixels(SDL_Surface* surface) {
    std::vector<uint16_t> out(320 * 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) out[y * 320 + x] = pixel_at(surface, x, y);
    return out;
  }

  // Draws the frame the scroller stands at, and moves on to the next.
  const std::vector<uint16_t>& draw() {
    draw_frame(s);
    frame_ = pixels(s.back_buffer);
    return frame_;
  }

  void skip(long frames) {
    for (long f = 0; f < frames; ++f) advance_scroller(s.scroller);
  }

  std::vector<uint16_t> frame_;
};

}  // namespace

TEST_F(PassFrames, NoBodyPixelTouchesThePictureBesideItOverAPass) {
  // Every 10th frame of a pass: where the wave sets two strips of a letter
  // apart, a body pixel at a strip's edge must still meet outline, not the
  // bright picture around the letter (a one-pixel gap in the outline).
  const std::vector<uint16_t> bright = pixels(s.background), dimmed = pixels(s.dimmed_background);
  long gaps = 0;
  std::string first;
  for (long f = 0; f < 823L * 20; f += 10) {
    const std::vector<uint16_t>& got = draw();
    skip(9);
    for (int y = 46; y <= 211; ++y)
      for (int x = 0; x < 320; ++x) {
        const int i = y * 320 + x;
        if (got[i] != dimmed[i] || got[i] == bright[i]) continue;  // not the body
        const int beside[4] = {x > 0 ? i - 1 : -1, x < 319 ? i + 1 : -1, i - 320, i + 320};
        for (int j : beside) {
          if (j < 0 || got[j] != bright[j] || bright[j] == dimmed[j]) continue;
          if (first.empty())
            first =
                "frame " + std::to_string(f) + " at " + std::to_string(x) + "," + std::to_string(y);
          ++gaps;
          break;
        }
      }
  }
  EXPECT_EQ(gaps, 0) << "body pixels beside the bright picture, the first in " << first;
}

TEST_F(PassFrames, TheScreenIsBareOfLettersForAtMostFourSecondsAtTheWrap) {
  // The message ends and starts again with spaces; a screen without a letter
  // for longer than that reads as the end of the intro.
  const std::vector<uint16_t> bright = pixels(s.background);
  const long wrap = 823L * 20, from = wrap - 700, to = wrap + 400;
  skip(from);
  long run = 0, longest = 0;
  bool bare_at_start = false, bare_at_end = false;
  for (long f = from; f < to; ++f) {
    const bool bare = draw() == bright;
    if (f == from) bare_at_start = bare;
    if (f == to - 1) bare_at_end = bare;
    run = bare ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  ASSERT_FALSE(bare_at_start || bare_at_end)
      << "letters must show at both ends of frames " << from << ".." << to;
  EXPECT_LE(longest, 4 * 60) << "frames without a letter";
}
