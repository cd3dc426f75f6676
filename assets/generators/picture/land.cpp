// The land: mountain ranges from ridge lines, the cliff with its citadel
// and lantern stair, the lake that mirrors it all, and the near shore.

#include "picture.h"

void paint_range(Canvas& c, const Palette& p, RampId id, const std::vector<int>& ridge_y,
                 const RangeLook& look) {
  int top = ramp_max(p, id);
  for (int x = 0; x < W; ++x) {
    int ry = ridge_y[x];
    int slope = ridge_y[mini(x + 2, W)] - ridge_y[maxi(x - 2, 0)];
    // Which way a face turns to the sunset, eased over a few pixels
    // either side of the sun so the lighting does not flip in one column.
    int toward = clampi((SUN_X - x) * 1024 / 12, -1024, 1024);
    int facing = slope * toward / 1024;  // >0: faces the sunset
    int sun = maxi(0, 1024 - absi(x - SUN_X) * 5);
    // The sunset catches fewer of the crests and snowfields the farther
    // they stand from it: a lit pixel becomes rarer, not a dimmer one,
    // since a dim gold would be a tone the letters' outline melts into.
    const int reach = clampi(1024 - absi(x - SUN_X) * 1024 / 170, 120, 1024);
    const bool lit = int(hash3(x, ry, look.seed + 5) % 1024) < reach;
    int snow = look.snow_line - ry;
    snow = snow > 0 ? snow * 2 / 3 + int(hash3(x / 2, 0, look.seed) % 3) : 0;
    for (int y = maxi(ry, 0); y <= HORIZON; ++y) {
      int d = y - ry;
      // Flank shading: the slope of the crest measured over a width
      // that grows with depth, so big faces split under big peaks.
      int k = 2 + d / 2;
      int s2 = (ridge_y[mini(x + k, W)] - ridge_y[maxi(x - k, 0)]) * 16 / k;
      int f2 = s2 * toward / 1024;
      int v = look.body + clampi(f2 * 14, -220, 260);
      v += (fbm(x * 3, y * 2, 30, 40, look.seed) - 512) / 10;  // weathering
      if (d < snow)
        v = facing >= 0 && lit ? 960 : 600;
      else if (d < 2 && facing > 0 && lit)
        v = look.crest + sun * 250 / 1024;
      else if (d < 1)
        v = (v + look.crest) / 2;
      int low = clampi((y - (HORIZON - 22)) * 1024 / 22, 0, 1024);
      v += (look.mist - v) * low / 1024;
      put(c, x, y, id, clampi(v * top / 1000, 0, top));
    }
  }
}

namespace {

struct Tower {
  int x0, x1, top, spire;
};

}  // namespace

void paint_citadel(Canvas& c, const Palette& p, Rng& g, std::vector<int>& ground) {
  int top = ramp_max(p, NEAR);
  int ltop = ramp_max(p, LIGHT);
  // Left cliff: plateau, then a steep fall to the water.
  for (int x = 0; x <= W; ++x) {
    int y;
    if (x < 78)
      y = 122 + x / 12;
    else if (x < 116)
      y = 128 + (x - 78) * (x - 78) * 36 / (38 * 38);
    else
      y = HORIZON + 1;
    y += int(hash3(x / 3, 0, 61) % 3) - 1;
    ground[x] = y;
  }
  // Right shore: a low rocky rise.
  for (int x = 250; x <= W; ++x)
    ground[x] =
        mini(ground[x], HORIZON - (x - 250) * (x - 250) / 240 - int(hash3(x / 4, 1, 61) % 3));
  for (int x = 0; x < W; ++x)
    for (int y = ground[x]; y <= HORIZON; ++y) {
      int d = y - ground[x];
      int v = 300 - mini(d, 30) * 5;
      if (d < 1) v = 560 + (x > 200 ? 0 : x * 2);
      v += (value_noise(x, y * 3, 6, 18, 67) - 512) / 5;  // cracked rock
      // Ledges of layered rock, catching light on their upper lip.
      int layer = y + (value_noise(x, 0, 20, 1, 69) - 512) / 128;
      if (x < 130 && d > 2) {
        if (layer % 7 == 0)
          v += 200;
        else if (layer % 7 == 1)
          v -= 60;
      }
      // The cliff face turned to the sunset is rim-lit.
      if (x < 130 && ground[x + 1] > y)
        v = 860;
      else if (x < 130 && ground[mini(x + 3, W)] > y)
        v = 600;
      put(c, x, y, NEAR, clampi(v * top / 1000, 0, top));
    }
  // A lantern-lit stair winding down the cliff to a jetty.
  static const Peak stair[] = {{62, 131}, {88, 139}, {70, 147}, {100, 154}, {110, 163}};
  for (int i = 0; i + 1 < 5; ++i) {
    const Peak& a = stair[i];
    const Peak& b = stair[i + 1];
    int steps = maxi(absi(b.x - a.x), absi(b.y - a.y));
    for (int k = 0; k <= steps; ++k) {
      int x = a.x + (b.x - a.x) * k / steps, y = a.y + (b.y - a.y) * k / steps;
      // The path itself, lamplight on every other step: bright enough
      // that the letters' outline stands clear on it.
      if (x < W && ground[x] <= y) {
        put(c, x, y, (k / 2) % 2 ? NEAR : LIGHT, (k / 2) % 2 ? 300 * top / 1000 : 64);
        put(c, x, y + 1, NEAR, 120 * top / 1000);
      }
      if (k % 12 == 6) {
        // A lantern: a bright pair on a post, with a glow on the rock.
        for (int gy = -4; gy <= 1; ++gy)
          for (int gx = -2; gx <= 3; ++gx)
            if (absi(gx * 2 - 1) + absi(gy * 2 + 3) <= 7 && c.ramp[y + gy][x + gx] == NEAR)
              put(c, x + gx, y + gy, NEAR, 780 * top / 1000);
        put(c, x, y - 1, LIGHT, ltop);
        put(c, x + 1, y - 1, LIGHT, ltop - 32);
        put(c, x, y - 2, LIGHT, ltop - 48);
      }
    }
  }
  for (int x = 104; x <= 134; ++x) {
    put(c, x, HORIZON - 1, NEAR, 420 * top / 1000);
    put(c, x, HORIZON, NEAR, 160 * top / 1000);
    if (x % 6 == 2) put(c, x, HORIZON + 1, NEAR, 120 * top / 1000);
  }
  put(c, 134, HORIZON - 2, NEAR, 200 * top / 1000);
  put(c, 134, HORIZON - 3, LIGHT, ltop);

  static const Tower towers[] = {
      {6, 17, 96, 0},   {20, 40, 74, 56}, {43, 50, 88, 74},
      {53, 66, 100, 0}, {69, 75, 92, 80}, {30, 62, 108, 0},
  };
  for (const Tower& t : towers) {
    int base = 130;
    for (int x = t.x0; x <= t.x1; ++x) {
      for (int y = t.top; y < base; ++y) {
        // Battlements on the wide tops.
        if (y < t.top + 2 && t.x1 - t.x0 > 10 && ((x - t.x0) / 3) % 2 == 1) continue;
        int v = 240;
        if (x == t.x1)
          v = 820;  // rim light from the sunset side
        else if (x == t.x1 - 1)
          v = 520;
        else if (x == t.x0)
          v = 140;
        put(c, x, y, NEAR, v * top / 1000);
      }
    }
    if (t.spire > 0) {
      int cx = (t.x0 + t.x1) / 2, h = t.top - t.spire;
      for (int y = t.spire; y < t.top; ++y) {
        int half = (y - t.spire) * ((t.x1 - t.x0) / 2 + 1) / h;
        for (int x = cx - half; x <= cx + half; ++x)
          put(c, x, y, NEAR, (x == cx + half && half > 0 ? 760 : 220) * top / 1000);
      }
      put(c, cx, t.spire - 1, NEAR, 600 * top / 1000);
      put(c, cx, t.spire - 2, LIGHT, ltop);  // beacon
    }
    // Lit windows, a few per floor.
    for (int y = t.top + 5; y < base - 6; y += 6)
      for (int x = t.x0 + 2; x + 1 < t.x1; x += 4)
        if (rand_range(g, 0, 99) < 34) {
          int v = rand_range(g, 3, 7) * 16;
          put(c, x, y, LIGHT, v);
          put(c, x, y + 1, LIGHT, v - 32);
        }
  }
}

void paint_lake(Canvas& c, const Palette& p) {
  int sky_top = ramp_max(p, SKY);
  for (int y = HORIZON + 1; y < H; ++y) {
    int depth = y - HORIZON;
    int src = HORIZON - depth * 9 / 10;
    int wobble = int(hash3(y, 0, 71) % 5) - 2;
    wobble = wobble * mini(depth, 30) / 20;
    for (int x = 0; x < W; ++x) {
      int sx = clampi(x + wobble, 0, W - 1);
      int sy = clampi(src, 0, HORIZON);
      RampId r = RampId(c.ramp[sy][sx]);
      int v = c.pos[sy][sx];
      int keep = 860 - mini(depth, 60) * 3;  // water darkens towards the viewer
      if (r == LIGHT) keep = 1024;
      v = v * keep / 1024;
      // The cliff's mirror image takes on the water's sheen, so that cliff
      // and reflection stay two shapes.
      if (r == NEAR) v += ramp_max(p, NEAR) / 6;
      // Near the shore the swell breaks the mirror image into rows: here
      // and there a row of water, turned from the light, darkens it.
      if (depth <= 8 && hash3(x / (4 + depth), y, 75) % 3 == 0) v = v * 5 / 8;
      // Glitter streaks where the sunset lights the ripples.
      int sun = maxi(0, 60 - absi(x - SUN_X) * 60 / (20 + depth));
      int ripple = int(hash3(x / (3 + depth / 8), y, 73) % 100);
      if (sun > 0 && ripple < sun * 3 / 4) {
        r = SKY;
        v = sky_top * (850 + ripple) / 1000;
      } else if (ripple < 7 && depth > 2) {
        v += r == SKY ? 48 : 80;  // faint light ripples on open water
      }
      put(c, x, y, r, v);
    }
  }
}

void paint_foreground(Canvas& c, const Palette& p, Rng& g) {
  int top = ramp_max(p, NEAR);
  // Near shore at the bottom, highest at the left corner.
  std::vector<int> shore(W);
  for (int x = 0; x < W; ++x) {
    int y = 214 + (value_noise(x, 0, 40, 1, 81) - 512) / 90;
    if (x < 70) y -= (70 - x) * (70 - x) / 160;
    if (x > 270) y -= (x - 270) * (x - 270) / 220;
    shore[x] = y;
  }
  // The shore lies below the band and in shadow: dark, yet with a lit
  // rim, pebbles catching the sky, and damp sand that fades to the edge.
  int stop = ramp_max(p, SHORE);
  for (int x = 0; x < W; ++x)
    for (int y = shore[x]; y < H; ++y) {
      int d = y - shore[x];
      int v = d < 1 ? 1000 : (d < 2 ? 780 : 560 - mini(d, 24) * 16);
      v += (value_noise(x, y, 5, 3, 83) - 512) / 4;
      if (d > 2 && hash3(x / 3, y / 2, 85) % 19 == 0)  // pebbles, lit on top
        v = (y & 1) == 0 ? 900 : 200;
      put(c, x, y, SHORE, clampi(v * stop / 1000, 0, stop));
    }
  // Reeds: thin curved blades, rim-lit on the sunset side.
  for (int i = 0; i < 46; ++i) {
    int x0 = i < 24 ? rand_range(g, 0, 90) : rand_range(g, 246, W - 1);
    int h = rand_range(g, 10, 34);
    int lean = rand_range(g, -6, 6);
    int y0 = shore[x0] + 2;
    // Dark blades against the lighter water, with the sunset side lit.
    int itop = ramp_max(p, INK);
    for (int k = 0; k < h; ++k) {
      int x = x0 + lean * k * k / (h * h);
      int y = y0 - k;
      put(c, x, y, INK, k > h - 3 ? itop : itop - 16);  // whole steps: no dither to black
      if (k > 2 && k < h - 2 && k % 3 != 0)
        put(c, x + (x0 < SUN_X ? 1 : -1), y, NEAR, (k > h / 2 ? 900 : 700) * top / 1000);
    }
    if (i % 5 == 0)  // a cattail head
      for (int k = 0; k < 4; ++k) {
        put(c, x0 + lean, y0 - h - k, INK, itop - 16);
        put(c, x0 + lean + (x0 < SUN_X ? 1 : -1), y0 - h - k, NEAR, 700 * top / 1000);
      }
  }
}
