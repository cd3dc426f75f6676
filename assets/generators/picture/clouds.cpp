// The strata of cloud low over the horizon, lit from below by the sunset.

#include "picture.h"

void paint_clouds(Canvas& c, const Palette& p) {
  int top = ramp_max(p, CLOUD);
  for (int y = 96; y < HORIZON; ++y)
    for (int x = 0; x < W; ++x) {
      // Long thin strata, thicker towards the horizon. Each column is
      // sampled a few rows up or down, and small lumps are added, so
      // the strata's edges billow instead of running in flat steps.
      int yy = y + (value_noise(x, 0, 13, 1, 58) - 512) * 4 / 512;
      int win = maxi(0, 1024 - absi(yy - 132) * 1024 / 26);
      int d = fbm(x + yy * 2, yy, 70, 7, 53) - 520 + win / 6 - 170;
      d += (value_noise(x, y, 9, 4, 57) - 512) / 3;
      d = d * win / 1024;
      if (d <= 0) continue;
      int under = value_noise(x, y + 1, 70, 7, 53) > value_noise(x, y - 1, 70, 7, 53);
      int dx = x - SUN_X;
      int near_sun = maxi(0, 1024 - absi(dx) * 6);
      int v = 300 + near_sun * 500 / 1024 + (y - 100) * 4 + (under ? 120 : 0) - clampi(d, 0, 120);
      put(c, x, y, CLOUD, clampi(v * top / 1000, 0, top));
    }
}

// A mountain range from a ridge line: rim-lit crest, snow on the high
