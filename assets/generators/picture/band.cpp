// What the picture gives the scroller's letters in the rows they cross,
// checked before the picture is written.

#include "picture.h"

#include <algorithm>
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

Rgb shown(const Rgb& c) {
  const int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
  return Rgb{(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

int luma1000(const Rgb& s) { return 299 * s.r + 587 * s.g + 114 * s.b; }

double outline_ratio(const Rgb& s) {
  const double red = luminance(255, 0, 0), l = luminance(s.r, s.g, s.b);
  return l > red ? (l + 0.05) / (red + 0.05) : (red + 0.05) / (l + 0.05);
}

bool warm_highlight(const Rgb& c) {
  const Rgb s = shown(c);
  return s.r > s.b && luma1000(s) > RED_LUMA1000 && outline_ratio(s) < STRONG_RATIO;
}

BandFigures band_figures(const Palette& p, const std::vector<uint8_t>& idx, int top, int bottom) {
  const double red = luminance(255, 0, 0);
  long light = 0, contrast = 0, strong = 0, clear = 0, total = 0;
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
      if ((hi + 0.05) >= STRONG_RATIO * (lo + 0.05)) ++clear;
      ++total;
    }
  return BandFigures{double(light) / total, double(contrast) / total, double(strong) / total,
                     double(clear) / total};
}

int count_warm_highlights(const Palette& p, const std::vector<uint8_t>& idx, int& first) {
  int found = 0;
  first = -1;
  for (int y = BAND_TOP; y <= LETTER_BOTTOM; ++y)
    for (int x = 0; x < W; ++x) {
      const int dx = x - SUN_X, dy = y - SUN_Y;
      if (dx * dx + dy * dy <= (SUN_R + 2) * (SUN_R + 2)) continue;
      if (!warm_highlight(p.col[idx[y * W + x]])) continue;
      if (first < 0) first = y * W + x;
      ++found;
    }
  return found;
}

CrestFigures crest_figures(const Palette& p, const Canvas& c, const std::vector<uint8_t>& idx) {
  CrestFigures f{0, 0.0, 0.0};
  int near = 0, near_lit = 0, far = 0, far_lit = 0;
  for (int x = 0; x < W; ++x) {
    int brightest = 0;
    for (int y = BAND_TOP; y <= HORIZON; ++y)
      if (c.ramp[y][x] == FAR || c.ramp[y][x] == MID)
        brightest = maxi(brightest, luma1000(shown(p.col[idx[y * W + x]])));
    f.brightest1000 = maxi(f.brightest1000, brightest);
    const bool lit = brightest >= CREST_BRIGHT * 1000;
    if (absi(x - SUN_X) < CREST_NEAR) {
      ++near;
      near_lit += lit;
    } else if (absi(x - SUN_X) >= CREST_FAR) {
      ++far;
      far_lit += lit;
    }
  }
  f.near_share = double(near_lit) / maxi(near, 1);
  f.far_share = double(far_lit) / maxi(far, 1);
  return f;
}

int light_pixels_in_row(const Palette& p, const std::vector<uint8_t>& idx, int row) {
  int n = 0;
  for (int x = 0; x < W; ++x)
    n += luma1000(shown(p.col[idx[row * W + x]])) > WATERLINE_LIGHT * 1000;
  return n;
}

std::vector<int> sky_column_medians(const Palette& p, const Canvas& c,
                                    const std::vector<uint8_t>& idx) {
  std::vector<int> medians;
  for (int x0 = 0; x0 < W; x0 += SKY_COLUMN) {
    std::vector<int> lumas;
    for (int y = BAND_TOP; y <= SKY_LOW; ++y)
      for (int x = x0; x < mini(x0 + SKY_COLUMN, W); ++x)
        if (c.ramp[y][x] == SKY) lumas.push_back(luma1000(shown(p.col[idx[y * W + x]])) / 1000);
    std::sort(lumas.begin(), lumas.end());
    medians.push_back(lumas.empty() ? 0 : lumas[lumas.size() / 2]);
  }
  return medians;
}
