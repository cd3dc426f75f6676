// The ringed gas giant, lit by the sunset, its ring seen almost edge-on.

#include "picture.h"

namespace {

// Ring plane tilt: cos/sin of -14 degrees in 1/1024.
constexpr int RING_C = 994, RING_S = -248;

// Ring brightness (ramp position) at a ring-frame radius rho in 1/64 radius,
// or -1 for a gap.
int ring_at(const Palette& p, int rho) {
  if (rho < 88 || rho > 132) return -1;
  if (rho >= 108 && rho <= 111) return -1;  // the dark division
  int top = ramp_max(p, RING);
  int band = int(hash3(rho / 2, 0, 31) % 5);
  int v = top * (6 + band) / 10;
  if (rho > 122) v = v * 2 / 3;
  return v;
}

}  // namespace

void paint_planet(Canvas& c, const Palette& p) {
  int top = ramp_max(p, PLANET);
  int rtop = ramp_max(p, RING);
  // Light from the sunset: low, left and a little in front.
  const int lx = -560, ly = 430, lz = 700;
  for (int y = PL_Y - 40; y <= PL_Y + 40; ++y)
    for (int x = PL_X - 72; x <= PL_X + 72; ++x) {
      int dx = x - PL_X, dy = y - PL_Y;
      int u = (dx * RING_C + dy * RING_S) / 16;  // 1/64 px
      int w = (-dx * RING_S + dy * RING_C) / 16;
      // The ring is thin and seen almost edge-on: sample it 4 x 4 per
      // pixel, so its rims and its gap come out smooth and unbroken.
      int ring_sum = 0, ring_hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          int fx = dx * 8 + sx * 2 - 3, fy = dy * 8 + sy * 2 - 3;  // 1/8 px
          int su = (fx * RING_C + fy * RING_S) / 128, sw = (-fx * RING_S + fy * RING_C) / 128;
          // Radius in 1/64 of the planet's, on the ring plane squashed to an ellipse.
          int sr = int(isqrt(int64_t(su) * su + int64_t(sw) * sw * 18) / PL_R);
          int r = ring_at(p, sr);
          if (r >= 0) {
            ring_sum += r;
            ++ring_hits;
          }
        }
      int ring = ring_hits > 0 ? ring_sum / ring_hits : -1;
      bool in_disc = dx * dx + dy * dy <= PL_R * PL_R;
      bool ring_front = ring_hits >= 8 && w > 0;
      if (in_disc && !ring_front) {
        int64_t z2 = int64_t(PL_R * PL_R - dx * dx - dy * dy) * 256;
        int z = int(isqrt(z2));  // 1/16 px
        int lam = (dx * 16 * lx + dy * 16 * ly + z * lz) / (PL_R * 16);
        lam = clampi(lam, 0, 1024);
        // Cloud bands follow the ring plane, wobbling a little.
        int lat = w / 64 + (value_noise(x, y, 14, 5, 41) - 512) / 200;
        int stripe = int(hash3(lat / 3, 0, 43) % 9) - 4;
        int v = 70 + lam * 930 / 1024;
        v = v * (100 + stripe * 5) / 100;
        // Shadow the ring casts on the disc, just above the ring front.
        int shadow_rho =
            int(isqrt(int64_t(u + 320) * (u + 320) + int64_t(w + 200) * (w + 200) * 18) / PL_R);
        if (w < 0 && ring_at(p, shadow_rho) >= 0) v = v * 55 / 100;
        // A thin bright atmosphere along the lit limb.
        if (dx * dx + dy * dy >= (PL_R - 1) * (PL_R - 1) && lam > 300) v += 160;
        put(c, x, y, PLANET, clampi(v * top / 1000, 0, top));
      } else if (ring_hits >= 3 && !in_disc) {
        int lit = clampi(900 - dx * 4, 520, 1024);  // sun side is brighter
        // Partly covered pixels fade to the ring's darkest step, the
        // colour of the sky behind it.
        int v = ring * lit / 1024 * ring_hits / 16;
        // The planet's shadow falls on the far right of the ring.
        if (w < 0 && dx > PL_R / 2 && absi(dy) < PL_R) v = v / 2;
        put(c, x, y, RING, clampi(v, 0, rtop));
      } else if (ring_front) {
        int v = ring * clampi(900 - dx * 4, 520, 1024) / 1024;
        put(c, x, y, RING, clampi(v, 0, rtop));
      }
    }
}
