// The dusk sky and what hangs in it: the gradient with its nebula, the
// stars, a comet, the crescent moon and the last of the sun.

#include "picture.h"

namespace {

// Sky position (1/16 ramp steps) at a pixel, before stars and nebula.
int sky_pos(const Palette& p, int x, int y) {
  int top = ramp_max(p, SKY);
  // Night above the band (behind the logo), then an even dusk gradient
  // through the rows the letters cross.
  int v = y < BAND_TOP ? 40 + y * 250 / BAND_TOP
                       : 290 + clampi(y - BAND_TOP, 0, HORIZON) * 390 / (HORIZON - BAND_TOP);
  // Lighter towards the sunset's side of the sky, darker towards the edges.
  int dx = x - SUN_X, dy = (HORIZON - y) * 3;
  v += (120 - mini(absi(dx), 160) * 200 / 160) * mini(y, BAND_TOP) / BAND_TOP;
  int d = int(isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
  int glow = maxi(0, 200 - d);
  v += glow * glow * 220 / 40000;  // up to +220 right above the sunset
  return clampi(v * top / 1000, 0, top);
}

}  // namespace

void paint_sky(Canvas& c, const Palette& p) {
  int top = ramp_max(p, SKY);
  for (int y = 0; y <= HORIZON; ++y)
    for (int x = 0; x < W; ++x) {
      int v = sky_pos(p, x, y);
      // A faint nebula drifting diagonally through the upper sky.
      int along = x * 2 + y * 5 - 440 + (fbm(x, y, 90, 90, 7) - 512) / 2;
      int band = maxi(0, 300 - absi(along));
      int cloud = maxi(0, fbm(x, y, 40, 26, 11) - 380);
      int neb = band * cloud / 300 * (1024 - clampi(y * 1024 / 140, 0, 1024)) / 1024;
      v += neb * 16 * 26 / 400;
      put(c, x, y, SKY, clampi(v, 0, top));
    }
}

void paint_stars(Canvas& c, const Palette& p, Rng& g) {
  int top = ramp_max(p, STAR);
  for (int i = 0; i < 260; ++i) {
    int x = rand_range(g, 0, W - 1);
    int y = rand_range(g, 0, 130);
    int fade = 1024 - y * 1024 / 140;  // fewer, dimmer stars near the glow
    if (rand_range(g, 0, 1023) > fade) continue;
    if (c.ramp[y][x] != SKY) continue;
    int b = rand_range(g, 0, top) * fade / 1024;
    b = b / 16 * 16;
    const bool cross = i % 23 == 0 && y < 110;  // a few bright cross-shaped stars
    if (cross) {
      // None on the planet's limb, where its arms would cross the lit
      // edge: one that lands close moves out from the planet's centre.
      const int dx = x - PL_X, dy = y - PL_Y, clear = PL_R + 10;
      const int d = int(isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
      if (d < clear) {
        x = PL_X + (d > 0 ? dx * clear / d : -clear);
        y = PL_Y + (d > 0 ? dy * clear / d : 0);
        if (c.ramp[y][x] != SKY) continue;
      }
    }
    put(c, x, y, STAR, b);
    if (cross) {
      put(c, x, y, STAR, top);
      for (int k = 1; k <= 2; ++k) {
        int arm = top - k * 48;
        put(c, x - k, y, STAR, arm);
        put(c, x + k, y, STAR, arm);
        put(c, x, y - k, STAR, arm);
        put(c, x, y + k, STAR, arm);
      }
    }
  }
}

// A comet over the lake, its tail pointing straight away from the sun:
// a fading line of `len` pixels along the head-from-sun direction, with a
// fainter second line beside it for the tail's spread.
void paint_comet(Canvas& c, const Palette& p, int hx, int hy) {
  int top = ramp_max(p, STAR);
  const int len = 34;
  const int ax = hx - SUN_X, ay = hy - SUN_Y;
  const int norm = int(isqrt(int64_t(ax) * ax + int64_t(ay) * ay));
  // Unit direction away from the sun and its sideways normal, 1/1024.
  const int ux = ax * 1024 / norm, uy = ay * 1024 / norm;
  const int side_x = ux > 0 ? 1 : -1;  // the spread falls on the side facing the sun's column
  for (int k = 0; k < len; ++k) {
    int x = hx + (k * ux + (k * ux >= 0 ? 512 : -512)) / 1024;
    int y = hy + (k * uy + (k * uy >= 0 ? 512 : -512)) / 1024;
    int v = top - k * top / len;
    put(c, x, y, STAR, v);
    if (k > 3 && k < len * 2 / 3) put(c, x - side_x, y, STAR, v * 2 / 3);
  }
  put(c, hx - ux * 3 / 2048, hy - uy * 3 / 2048, STAR, top * 3 / 4);
  put(c, hx + 1, hy, STAR, top * 3 / 4);
}

void paint_moon(Canvas& c, const Palette& p, int cx, int cy, int r) {
  int top = ramp_max(p, RING);
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      int dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > r * r) continue;
      // Crescent lit from the sunset, low on the right: the dark disc
      // is shifted away from the sun, up and to the left.
      int sx = dx + 2, sy = dy + 1;
      bool dark = sx * sx + sy * sy < r * r;
      put(c, x, y, RING, dark ? 16 : top - maxi(0, r - dx - dy) * 10);
    }
}

// The last sliver of the sun in the pass of the far range, with a glow
// around it; the far range is painted over its lower part.
void paint_sun(Canvas& c, const Palette& p, int cx, int cy, int r) {
  int top = ramp_max(p, SKY);
  for (int y = cy - r - 12; y <= cy + r; ++y)
    for (int x = cx - r - 24; x <= cx + r + 24; ++x) {
      if (x < 0 || x >= W || y < 0 || y > HORIZON) continue;
      int dx = x - cx, dy = y - cy;
      int d = int(isqrt(int64_t(dx) * dx * 256 + int64_t(dy) * dy * 256 * 4));  // 1/16 px
      if (d <= r * 32)
        put(c, x, y, SKY, top);
      else if (c.ramp[y][x] == SKY) {
        int lift = maxi(0, (r + 12) * 32 - d) * top / ((12) * 32 * 3);
        put(c, x, y, SKY, mini(top, c.pos[y][x] + lift));
      }
    }
}
