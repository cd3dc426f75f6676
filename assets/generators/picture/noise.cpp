// Integer square root, the fixed-seed random numbers and the value noise
// that every part of the picture draws its texture from.

#include "picture.h"

int64_t isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0;
  int64_t bit = int64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

uint32_t next_u32(Rng& g) {
  // xorshift32: small, fast and the same everywhere.
  uint32_t x = g.s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  g.s = x;
  return x;
}

int rand_range(Rng& g, int lo, int hi)  // inclusive
{
  return lo + int(next_u32(g) % uint32_t(hi - lo + 1));
}

uint32_t hash3(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise in 0..1023 with smoothstep interpolation; sx/sy are the cell
// sizes in pixels.
int value_noise(int x, int y, int sx, int sy, int seed) {
  int fx = x * 256 / sx, fy = y * 256 / sy;
  if (x < 0) fx -= 255;
  if (y < 0) fy -= 255;
  int cx = fx >> 8, cy = fy >> 8;
  int tx = fx & 255, ty = fy & 255;
  tx = tx * tx * (768 - 2 * tx) / 65536;
  ty = ty * ty * (768 - 2 * ty) / 65536;
  int a = int(hash3(cx, cy, seed) & 1023);
  int b = int(hash3(cx + 1, cy, seed) & 1023);
  int c = int(hash3(cx, cy + 1, seed) & 1023);
  int d = int(hash3(cx + 1, cy + 1, seed) & 1023);
  int top = a + (b - a) * tx / 256;
  int bot = c + (d - c) * tx / 256;
  return top + (bot - top) * ty / 256;
}

// Three octaves, still 0..1023; low frequencies only, so forms stay calm.
int fbm(int x, int y, int sx, int sy, int seed) {
  int n = value_noise(x, y, sx, sy, seed) * 4;
  n += value_noise(x, y, maxi(sx / 2, 1), maxi(sy / 2, 1), seed + 1) * 2;
  n += value_noise(x, y, maxi(sx / 4, 1), maxi(sy / 4, 1), seed + 2);
  return n / 7;
}

// Ridge line in pixels for x = 0..W: a drawn profile through key points,
// roughened by midpoint displacement so the crests look weathered.
std::vector<int> ridge(Rng& g, const Peak* keys, int nkeys, int detail, int rough_pct) {
  const int n = 512;
  std::vector<int> h(n + 1, 0);
  int disp = detail * 16;
  for (int step = n; step > 1; step /= 2) {
    for (int i = 0; i + step <= n; i += step) {
      int mid = i + step / 2;
      h[mid] = (h[i] + h[i + step]) / 2 + rand_range(g, -disp, disp);
    }
    disp = disp * rough_pct / 100;
  }
  std::vector<int> out(W + 1);
  int k = 0;
  for (int x = 0; x <= W; ++x) {
    while (k < nkeys - 2 && x > keys[k + 1].x) ++k;
    const Peak& a = keys[k];
    const Peak& b = keys[k + 1];
    int base = a.y + (b.y - a.y) * (x - a.x) / maxi(b.x - a.x, 1);
    out[x] = base + h[x] / 16;
  }
  return out;
}
