// The colour ramps the picture is painted in, and the canvas of ramp
// positions that the ordered dither turns into palette entries.

#include "picture.h"

namespace {

struct Key {
  int pos;  // 0..1000 along the ramp
  Rgb c;
};

void add_ramp(Palette& p, RampId id, int count, const Key* keys, int nkeys) {
  p.ramp[id] = Ramp{p.used, count};
  for (int i = 0; i < count; ++i) {
    int pos = count > 1 ? i * 1000 / (count - 1) : 0;
    int k = 0;
    while (k < nkeys - 2 && pos > keys[k + 1].pos) ++k;
    const Key& a = keys[k];
    const Key& b = keys[k + 1];
    int span = maxi(b.pos - a.pos, 1);
    int t = clampi(pos - a.pos, 0, span);
    Rgb c{a.c.r + (b.c.r - a.c.r) * t / span, a.c.g + (b.c.g - a.c.g) * t / span,
          a.c.b + (b.c.b - a.c.b) * t / span};
    p.col[p.used++] = c;
  }
}

#define RAMP(pal, id, count, ...)                                  \
  do {                                                             \
    static const Key k_[] = {__VA_ARGS__};                         \
    add_ramp(pal, id, count, k_, int(sizeof(k_) / sizeof(k_[0]))); \
  } while (0)

// Warm highlights between the middle band and white (a lit cloud, a glint,
// a rim of sunset light) are too bright for the red outline to stand out
// from and too dark for it to stand out on. Each such step of a ramp goes
// the nearer way out of that band: a light one towards a pale gold until the
// outline stands clear on it, a dim one down its own hue to the dusk's
// mid-tones, where the outline stands out as on the sky.
void lift_highlights(Palette& p) {
  const Rgb gold{255, 246, 204};
  for (int i = 0; i < p.used; ++i) {
    if (i >= p.ramp[GOLD].base && i < p.ramp[GOLD].base + p.ramp[GOLD].count) continue;
    const Rgb c0 = p.col[i];
    if (!warm_highlight(c0)) continue;
    Rgb c = c0;
    if (luma1000(shown(c0)) >= DIM_HIGHLIGHT_LUMA1000) {
      for (int t = 1; t <= 16 && warm_highlight(c); ++t)
        c = Rgb{c0.r + (gold.r - c0.r) * t / 16, c0.g + (gold.g - c0.g) * t / 16,
                c0.b + (gold.b - c0.b) * t / 16};
    } else {
      for (int k = 100; k > 0 && outline_ratio(shown(c)) < MID_TONE_RATIO; --k)
        c = Rgb{c0.r * k / 100, c0.g * k / 100, c0.b * k / 100};
    }
    p.col[i] = c;
  }
}

}  // namespace

Palette make_palette() {
  Palette p{};
  p.used = 0;
  // The scroller's letters show this picture at 65 % inside a red outline,
  // so the rows it crosses are painted in mid-tones: light enough that the
  // dimmed copy still differs from the picture, dark enough that the red
  // stands out. Ramps step over the middle band of brightness (where red
  // would melt in) quickly, straight to highlights that are brighter.
  // Dusk sky: night blue at the zenith (behind the logo) through violet
  // and rose to the glow where the sun went down, its core near white.
  // Over the band it runs from a deep indigo, on which the red outline
  // stands out most, to a lighter violet low over the sunset; the warm
  // steps of the glow go to pale gold or down to the mid-tones
  // (lift_highlights).
  RAMP(p, SKY, 72, {0, {4, 4, 18}}, {140, {18, 18, 60}}, {260, {36, 30, 84}}, {330, {46, 34, 90}},
       {480, {50, 36, 92}}, {620, {62, 38, 104}}, {720, {136, 66, 130}}, {790, {236, 142, 104}},
       {900, {250, 184, 122}}, {1000, {255, 252, 236}});
  RAMP(p, STAR, 8, {0, {150, 156, 210}}, {500, {210, 216, 248}}, {1000, {255, 255, 255}});
  // The gas giant is cool teal, the one cold colour against the warm dusk.
  RAMP(p, PLANET, 28, {0, {36, 44, 102}}, {300, {40, 70, 118}}, {560, {46, 98, 130}},
       {640, {130, 196, 190}}, {840, {190, 230, 214}}, {1000, {240, 252, 236}});
  RAMP(p, RING, 14, {0, {60, 48, 104}}, {420, {108, 84, 122}}, {540, {196, 170, 152}},
       {1000, {252, 234, 204}});
  RAMP(p, CLOUD, 18, {0, {70, 50, 112}}, {300, {108, 58, 120}}, {520, {138, 66, 124}},
       {600, {236, 146, 108}}, {820, {248, 180, 126}}, {1000, {255, 228, 172}});
  // Mountains: the farther, the more they take the colour of the air.
  RAMP(p, FAR, 14, {0, {54, 32, 106}}, {620, {70, 32, 118}}, {700, {124, 78, 150}},
       {780, {252, 226, 218}}, {1000, {255, 242, 234}});
  RAMP(p, MID, 16, {0, {40, 36, 96}}, {450, {52, 42, 112}}, {720, {56, 40, 120}},
       {800, {100, 64, 140}}, {870, {206, 140, 164}}, {1000, {236, 176, 180}});
  // The near ground: its darkest step still reads above the letters' body.
  RAMP(p, NEAR, 18, {0, {42, 38, 92}}, {350, {54, 44, 104}}, {650, {76, 54, 120}},
       {820, {112, 66, 134}}, {880, {214, 144, 150}}, {1000, {246, 196, 176}});
  RAMP(p, LIGHT, 8, {0, {170, 90, 50}}, {500, {246, 168, 64}}, {1000, {255, 246, 190}});
  // Logo metal: pale gold on top, a dark bronze "horizon", bright gold below.
  RAMP(p, GOLD, 24, {0, {56, 22, 10}}, {250, {130, 62, 20}}, {500, {214, 132, 36}},
       {750, {252, 206, 102}}, {1000, {255, 252, 228}});
  // Ink for the logo's outline and for silhouettes in the foreground.
  RAMP(p, INK, 6, {0, {0, 0, 0}}, {500, {10, 6, 28}}, {1000, {40, 22, 64}});
  // The shore at the bottom, under the band: night-dark, but not flat.
  RAMP(p, SHORE, 10, {0, {10, 8, 30}}, {500, {28, 22, 60}}, {1000, {60, 44, 96}});
  lift_highlights(p);
  for (int i = p.used; i < 256; ++i) p.col[i] = Rgb{0, 0, 0};
  return p;
}

// The intro shows the picture as RGB565 and, inside the scroller letters, a
// copy dimmed to DIM_PERCENT; a dimmed pixel that lands on levels <= 1 in all three
// channels is its colour key and would punch a hole in the letter. Check both
// ways the product might truncate (exact, or a float a hair below).
bool dims_to_key(const Rgb& c) {
  int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
  int r8 = (r5 << 3) | (r5 >> 2), g8 = (g6 << 2) | (g6 >> 4), b8 = (b5 << 3) | (b5 >> 2);
  for (int low = 0; low <= 1; ++low) {
    auto dim = [low](int v) {
      int d = dim_level(v);
      if (low && v > 0 && (v * DIM_PERCENT) % 100 == 0) --d;
      return d;
    };
    int dr = dim(r8) >> 3, dg = dim(g8) >> 2, db = dim(b8) >> 3;
    if (dr <= 1 && dg <= 1 && db <= 1) return true;
  }
  return false;
}

void put(Canvas& c, int x, int y, RampId r, int pos) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  c.ramp[y][x] = uint8_t(r);
  c.pos[y][x] = pos;
}

int ramp_max(const Palette& p, RampId r) { return (p.ramp[r].count - 1) * 16; }

namespace {
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
}  // namespace

std::vector<uint8_t> quantise(const Canvas& c, const Palette& p) {
  std::vector<uint8_t> idx(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Ramp& r = p.ramp[c.ramp[y][x]];
      int step = clampi((c.pos[y][x] + kBayer[y & 3][x & 3]) >> 4, 0, r.count - 1);
      idx[y * W + x] = uint8_t(r.base + step);
    }
  return idx;
}
