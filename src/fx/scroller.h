// The wave scroller: the message runs right to left along a cosine wave,
// drawn in 2 x 20 strips composed in a small slice surface from the dimmed
// picture and the font.
#pragma once

#include "intro_state.h"

#include <array>

constexpr int SCROLL_COLUMNS = 18;
constexpr int GLYPH_SIZE = 20;
constexpr int STRIP_WIDTH = 2;
constexpr int STRIPS_PER_COLUMN = GLYPH_SIZE / STRIP_WIDTH;
constexpr int SCROLL_BASELINE = 110;
constexpr int PHASE_STEP_PER_COLUMN = 10;

namespace cos_table_detail {

constexpr double PI = 3.14159265358979323846;

constexpr double cosine(double x) {
  // Taylor series; plenty of terms for |x| < 2 pi in double precision.
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 40; ++n) {
    term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
    sum += term;
  }
  return sum;
}

constexpr std::array<int8_t, 256> make() {
  std::array<int8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double v = 128.0 * cosine(2.0 * PI * i / 256.0);
    int t = static_cast<int>(v);  // truncation toward zero
    if (t > 127) t = 127;
    if (t < -127) t = -127;
    table[i] = static_cast<int8_t>(t);
  }
  return table;
}

}  // namespace cos_table_detail

// entry i = trunc(128 cos(2 pi i / 256)), clamped to -127..127.
constexpr std::array<int8_t, 256> COS_TABLE = cos_table_detail::make();

void build_glyph_x(int glyph_x[256]);

// The 2 x 20 scratch surface, black transparent; null if it cannot be made.
SDL_Surface* create_slice();

void draw_scroller(IntroState& s);
void advance_scroller(ScrollerState& scroller);
