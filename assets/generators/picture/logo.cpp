// The "QUORVAN" logo in the top rows, where the scroller never passes:
// gold metal letters with a dark outline, a drop shadow and a halo.

#include "picture.h"

#include <cstring>

namespace {

// Letter shapes in 1/4-pixel units on a 28x32 pixel cell: rounded-square
// strokes, a sturdy sci-fi face.
constexpr int LW = 28 * 4, LH = 32 * 4, LT = 8 * 4;

bool in_rrect(int x, int y, int x0, int y0, int x1, int y1, int r) {
  if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
  int qx = maxi(maxi(x0 + r - x, x - (x1 - r)), 0);
  int qy = maxi(maxi(y0 + r - y, y - (y1 - r)), 0);
  return qx * qx + qy * qy <= r * r;
}

// Convex quad, corners clockwise on screen (y down).
bool in_quad(int x, int y, const int q[8]) {
  for (int i = 0; i < 4; ++i) {
    int ax = q[i * 2], ay = q[i * 2 + 1];
    int bx = q[(i * 2 + 2) % 8], by = q[(i * 2 + 3) % 8];
    int64_t cr = int64_t(bx - ax) * (y - ay) - int64_t(by - ay) * (x - ax);
    if (cr < 0) return false;
  }
  return true;
}

bool ring_shape(int x, int y, int y1) {
  return in_rrect(x, y, 0, 0, LW, y1, 44) && !in_rrect(x, y, LT, LT, LW - LT, y1 - LT, 12);
}

bool in_letter(char ch, int x, int y) {
  switch (ch) {
    case 'O':
      return ring_shape(x, y, LH);
    case 'Q': {
      static const int tail[8] = {LW - 70, LH - 58, LW - 38, LH - 58, LW + 10, LH, LW - 22, LH};
      return ring_shape(x, y, LH) || in_quad(x, y, tail);
    }
    case 'U':
      return y >= 0 && in_rrect(x, y, 0, -64, LW, LH, 44) &&
             !in_rrect(x, y, LT, -64, LW - LT, LH - LT, 12);
    case 'A':
      return (y < LH && in_rrect(x, y, 0, 0, LW, LH + 64, 44) &&
              !in_rrect(x, y, LT, LT, LW - LT, LH + 64, 12)) ||
             (x >= LT && x < LW - LT && y >= 72 && y < 72 + 28 && y < LH);
    case 'R': {
      static const int leg[8] = {48, 68, 80, 68, LW, LH, LW - 34, LH};
      bool bowl = ring_shape(x, y, 76);
      bool stem = x >= 0 && x < LT && y >= 0 && y < LH;
      return bowl || stem || (in_quad(x, y, leg) && y >= 60);
    }
    case 'V': {
      static const int left[8] = {0, 0, LT + 4, 0, LW / 2 + 16, LH, LW / 2 - 16, LH};
      static const int right[8] = {LW - LT - 4, 0, LW, 0, LW / 2 + 16, LH, LW / 2 - 16, LH};
      return y < LH && (in_quad(x, y, left) || in_quad(x, y, right));
    }
    case 'N': {
      static const int diag[8] = {0, 0, LT + 6, 0, LW, LH, LW - LT - 6, LH};
      bool stems = y >= 0 && y < LH && ((x >= 0 && x < LT) || (x >= LW - LT && x < LW));
      return stems || in_quad(x, y, diag);
    }
    default:
      return false;
  }
}

}  // namespace

int paint_logo(Canvas& c, const Palette& p) {
  const char* name = "QUORVAN";
  const int n = int(strlen(name));
  const int gap = 6, cell = 28;
  const int total = n * cell + (n - 1) * gap;
  // Clear of a TV's overscan above, and of the letters' crest below.
  const int ox = (W - total) / 2, oy = 9;
  static bool mask[H][W];
  memset(mask, 0, sizeof(mask));
  for (int i = 0; i < n; ++i) {
    int lx = ox + i * (cell + gap);
    for (int y = oy - 2; y < oy + 36; ++y)
      for (int x = lx - 2; x < lx + cell + 4; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            hits += in_letter(name[i], (x - lx) * 4 + sx, (y - oy) * 4 + sy);
        if (hits >= 8 && x >= 0 && x < W && y >= 0 && y < H) mask[y][x] = true;
      }
  }
  auto at = [](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && mask[y][x]; };
  // Drop shadow, a two-pixel dark outline, and a faint violet halo that
  // lifts the outline off the night sky.
  int ink_top = ramp_max(p, INK);
  int lowest = -1;
  for (int y = 0; y < BAND_TOP; ++y)
    for (int x = 0; x < W; ++x) {
      bool shadow = false, outline = false, halo = false;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
          int m = absi(dx) + absi(dy);
          if (!at(x - dx, y - dy)) continue;
          if (m <= 3 && absi(dx) <= 2 && absi(dy) <= 2)
            outline = true;
          else if (m <= 4)
            halo = true;
        }
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (absi(dx) + absi(dy) <= 3 && at(x - dx - 3, y - dy - 1)) shadow = true;
      if (outline)
        put(c, x, y, INK, at(x, y) ? 0 : 16);
      else if (shadow)
        put(c, x, y, INK, 0);
      else if (halo)
        put(c, x, y, INK, ink_top);
      if (outline || shadow || halo) lowest = y;
    }
  // Metal: pale top, a hard dark band just under the middle, bright below,
  // with a bevel light on upper edges and shade on lower ones.
  int gtop = ramp_max(p, GOLD);
  for (int y = 0; y < BAND_TOP; ++y)
    for (int x = 0; x < W; ++x) {
      if (!at(x, y)) continue;
      int t = (y - oy) * 1000 / 32;
      int v;
      if (t < 520)
        v = 1000 - t * 520 / 520;  // 1000 -> 480
      else
        v = 180 + (t - 520) * 700 / 480;  // 180 -> 880
      if (!at(x, y - 1) || !at(x - 1, y)) v += 220;
      if (!at(x, y + 1) || !at(x + 1, y)) v -= 260;
      v = clampi(v, 0, 1000) * gtop / 1000;
      put(c, x, y, GOLD, v / 16 * 16);
    }
  // Glint on the first letter's top-left shoulder.
  int gx = ox + 5, gy = oy + 2;
  put(c, gx, gy, GOLD, gtop);
  for (int k = 1; k <= 4; ++k) {
    int v = mini(gtop, gtop - k * 16 + 16);
    put(c, gx - k, gy, GOLD, v);
    put(c, gx + k, gy, GOLD, v);
    if (gy - k >= 0) put(c, gx, gy - k, GOLD, v);
    put(c, gx, gy + k, GOLD, v);
  }
  return lowest;
}
