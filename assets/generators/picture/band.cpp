// What the picture gives the scroller's letters in the rows they cross,
// checked before the picture is written.

#include "picture.h"

#include <cmath>

// Returns the number of band pixels whose colour would vanish when dimmed.
int count_unsafe_band_pixels(const Palette& p, const std::vector<uint8_t>& idx, int& first) {
  int bad = 0;
  first = -1;
  for (int y = BAND_TOP; y <= BAND_BOTTOM; ++y)
    for (int x = 0; x < W; ++x)
      if (dims_to_key(p.col[idx[y * W + x]])) {
        if (first < 0) first = y * W + x;
        ++bad;
      }
  return bad;
}

namespace {

double linear(int v8) {
  double v = v8 / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(int r8, int g8, int b8) {
  return 0.2126 * linear(r8) + 0.7152 * linear(g8) + 0.0722 * linear(b8);
}

}  // namespace

BandFigures band_figures(const Palette& p, const std::vector<uint8_t>& idx, int top, int bottom) {
  const double red = luminance(255, 0, 0);
  long light = 0, contrast = 0, strong = 0, total = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb& c = p.col[idx[y * W + x]];
      int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
      int r8 = (r5 << 3) | (r5 >> 2), g8 = (g6 << 2) | (g6 >> 4), b8 = (b5 << 3) | (b5 >> 2);
      if (299 * r8 + 587 * g8 + 114 * b8 >= 45 * 1000) ++light;
      double l = luminance(r8, g8, b8);
      double hi = l > red ? l : red, lo = l > red ? red : l;
      if ((hi + 0.05) >= 1.5 * (lo + 0.05)) ++contrast;
      if ((hi + 0.05) >= 3.0 * (lo + 0.05)) ++strong;
      ++total;
    }
  return BandFigures{double(light) / total, double(contrast) / total, double(strong) / total};
}
