// The scroll band's numbers: the glyphs and their strips, the wave, the
// speed, and from them the rows the band can reach and the length of one
// pass of the message. Without SDL, so that the media generators, the
// maker's tools and the benchmarks take them from here.
#pragma once

#include <array>
#include <cstdint>

#include "app/frame_rate.h"
#include "assets/embedded.h"

constexpr int SCROLL_COLUMNS = 18;
constexpr int GLYPH_SIZE = 20;
constexpr int STRIP_WIDTH = 2;
constexpr int STRIPS_PER_COLUMN = GLYPH_SIZE / STRIP_WIDTH;
constexpr int SCROLL_BASELINE = 110;
constexpr int PHASE_STEP_PER_COLUMN = 10;

// Pixels the band moves left each frame; the wave's phase moves along with
// it. A build of the tests can set another (INTRO_SCROLL_STEP) to show that
// every user follows.
#ifndef INTRO_SCROLL_STEP
#define INTRO_SCROLL_STEP 1
#endif
constexpr int SCROLL_STEP = INTRO_SCROLL_STEP;
static_assert(SCROLL_STEP > 0 && GLYPH_SIZE % SCROLL_STEP == 0,
              "a character's column is a whole number of steps wide");

// Frames one character takes to cross one column, and one pass of the
// whole message, in frames and in seconds.
constexpr int FRAMES_PER_CHARACTER = GLYPH_SIZE / SCROLL_STEP;
constexpr long MESSAGE_PASS_FRAMES = static_cast<long>(MESSAGE_LENGTH) * FRAMES_PER_CHARACTER;
constexpr double MESSAGE_PASS_SECONDS = static_cast<double>(MESSAGE_PASS_FRAMES) / FRAME_RATE;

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

namespace cos_table_detail {

constexpr int lowest_offset() {
  int low = 0;
  for (int8_t v : COS_TABLE) low = (v >> 1) < low ? (v >> 1) : low;
  return low;
}

constexpr int highest_offset() {
  int high = 0;
  for (int8_t v : COS_TABLE) high = (v >> 1) > high ? (v >> 1) : high;
  return high;
}

}  // namespace cos_table_detail

// A strip's top row is SCROLL_BASELINE + (COS_TABLE[p] >> 1): the rows the
// band's letters can cover, first and last, whatever the phase.
constexpr int SCROLL_BAND_TOP = SCROLL_BASELINE + cos_table_detail::lowest_offset();
constexpr int SCROLL_BAND_BOTTOM =
    SCROLL_BASELINE + cos_table_detail::highest_offset() + GLYPH_SIZE - 1;
