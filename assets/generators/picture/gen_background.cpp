// gen_background: writes the QUORVAN title-screen background as a 320x240
// 8-bit palettised BMP. A ringed planet over a dusk sky, layered mountains,
// a citadel on a cliff and a lake mirroring it all; the "QUORVAN" logo sits
// in the top rows, where the scroller never passes.
//
// Everything is integer arithmetic with a fixed-seed PRNG, so the output is
// the same bytes on every machine and every run.
//
// usage: gen_background OUT.bmp

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp_file.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr int HORIZON = 164;   // lake surface line
constexpr int BAND_TOP = 46;   // rows the scroller can cover
constexpr int BAND_BOTTOM = 211;

struct Rgb {
    int r, g, b;
};

// ---------------------------------------------------------------- helpers

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
int maxi(int a, int b) { return a > b ? a : b; }
int mini(int a, int b) { return a < b ? a : b; }
int absi(int v) { return v < 0 ? -v : v; }

int64_t isqrt(int64_t v)
{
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

struct Rng {
    uint32_t s;
};

uint32_t next_u32(Rng& g)
{
    // xorshift32: small, fast and the same everywhere.
    uint32_t x = g.s;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g.s = x;
    return x;
}

int rand_range(Rng& g, int lo, int hi) // inclusive
{
    return lo + int(next_u32(g) % uint32_t(hi - lo + 1));
}

uint32_t hash3(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u +
                 uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise in 0..1023 with smoothstep interpolation; sx/sy are the cell
// sizes in pixels.
int value_noise(int x, int y, int sx, int sy, int seed)
{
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
int fbm(int x, int y, int sx, int sy, int seed)
{
    int n = value_noise(x, y, sx, sy, seed) * 4;
    n += value_noise(x, y, maxi(sx / 2, 1), maxi(sy / 2, 1), seed + 1) * 2;
    n += value_noise(x, y, maxi(sx / 4, 1), maxi(sy / 4, 1), seed + 2);
    return n / 7;
}

// Ridge line in pixels for x = 0..W: a drawn profile through key points,
// roughened by midpoint displacement so the crests look weathered.
struct Peak {
    int x, y;
};

std::vector<int> ridge(Rng& g, const Peak* keys, int nkeys, int detail, int rough_pct)
{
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

// ---------------------------------------------------------------- palette

enum RampId { SKY, STAR, PLANET, RING, CLOUD, FAR, MID, NEAR, LIGHT, GOLD, INK, SHORE, RAMP_COUNT };

struct Ramp {
    int base, count;
};

struct Key {
    int pos; // 0..1000 along the ramp
    Rgb c;
};

struct Palette {
    Rgb col[256];
    Ramp ramp[RAMP_COUNT];
    int used;
};

void add_ramp(Palette& p, RampId id, int count, const Key* keys, int nkeys)
{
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

#define RAMP(pal, id, count, ...)                                          \
    do {                                                                   \
        static const Key k_[] = {__VA_ARGS__};                             \
        add_ramp(pal, id, count, k_, int(sizeof(k_) / sizeof(k_[0])));     \
    } while (0)

Palette make_palette()
{
    Palette p{};
    p.used = 0;
    // The scroller's letters show this picture at 65 % inside a red outline,
    // so the rows it crosses are painted in mid-tones: light enough that the
    // dimmed copy still differs from the picture, dark enough that the red
    // stands out. Ramps step over the middle band of brightness (where red
    // would melt in) quickly, straight to highlights that are brighter.
    // Dusk sky: night blue at the zenith (behind the logo) through violet
    // and rose to the amber glow where the sun went down.
    RAMP(p, SKY, 72, {0, {4, 4, 18}}, {140, {18, 18, 60}}, {260, {48, 44, 104}},
         {430, {70, 52, 122}}, {600, {102, 60, 132}}, {720, {136, 66, 130}},
         {790, {236, 142, 104}}, {900, {250, 184, 122}}, {1000, {255, 232, 164}});
    RAMP(p, STAR, 8, {0, {150, 156, 210}}, {500, {210, 216, 248}}, {1000, {255, 255, 255}});
    // The gas giant is cool teal, the one cold colour against the warm dusk.
    RAMP(p, PLANET, 28, {0, {36, 44, 102}}, {300, {40, 70, 118}}, {560, {46, 98, 130}},
         {640, {130, 196, 190}}, {840, {190, 230, 214}}, {1000, {240, 252, 236}});
    RAMP(p, RING, 14, {0, {60, 48, 104}}, {420, {108, 84, 122}}, {540, {196, 170, 152}},
         {1000, {252, 234, 204}});
    RAMP(p, CLOUD, 18, {0, {70, 50, 112}}, {300, {108, 58, 120}}, {520, {138, 66, 124}},
         {600, {236, 146, 108}}, {820, {248, 180, 126}}, {1000, {255, 228, 172}});
    // Mountains: the farther, the more they take the colour of the air.
    RAMP(p, FAR, 14, {0, {72, 54, 120}}, {700, {120, 74, 148}}, {790, {214, 156, 172}},
         {1000, {244, 196, 190}});
    RAMP(p, MID, 16, {0, {46, 40, 100}}, {450, {66, 50, 118}}, {800, {100, 64, 140}},
         {870, {206, 140, 164}}, {1000, {236, 176, 180}});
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
    for (int i = p.used; i < 256; ++i) p.col[i] = Rgb{0, 0, 0};
    return p;
}

// The intro shows the picture as RGB565 and, inside the scroller letters, a
// copy dimmed to 65%; a dimmed pixel that lands on levels <= 1 in all three
// channels is its colour key and would punch a hole in the letter. Check both
// ways the 0.65 product might truncate (exact, or a float a hair below).
bool dims_to_key(const Rgb& c)
{
    int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
    int r8 = (r5 << 3) | (r5 >> 2), g8 = (g6 << 2) | (g6 >> 4), b8 = (b5 << 3) | (b5 >> 2);
    for (int low = 0; low <= 1; ++low) {
        auto dim = [low](int v) {
            int d = v * 65 / 100;
            if (low && v > 0 && (v * 65) % 100 == 0) --d;
            return d;
        };
        int dr = dim(r8) >> 3, dg = dim(g8) >> 2, db = dim(b8) >> 3;
        if (dr <= 1 && dg <= 1 && db <= 1) return true;
    }
    return false;
}

// ---------------------------------------------------------------- canvas

// Each pixel is a ramp and a position along it in 1/16 steps; the ordered
// dither turns positions into palette entries at the end. Positions that are
// multiples of 16 come out undithered.
struct Canvas {
    uint8_t ramp[H][W];
    int pos[H][W];
};

void put(Canvas& c, int x, int y, RampId r, int pos)
{
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    c.ramp[y][x] = uint8_t(r);
    c.pos[y][x] = pos;
}

int ramp_max(const Palette& p, RampId r) { return (p.ramp[r].count - 1) * 16; }

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::vector<uint8_t> quantise(const Canvas& c, const Palette& p)
{
    std::vector<uint8_t> idx(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Ramp& r = p.ramp[c.ramp[y][x]];
            int step = clampi((c.pos[y][x] + kBayer[y & 3][x & 3]) >> 4, 0, r.count - 1);
            idx[y * W + x] = uint8_t(r.base + step);
        }
    return idx;
}

// ---------------------------------------------------------------- scene

constexpr int SUN_X = 148;

// Sky position (1/16 ramp steps) at a pixel, before stars and nebula.
int sky_pos(const Palette& p, int x, int y)
{
    int top = ramp_max(p, SKY);
    // Night above the band (behind the logo), then an even dusk gradient
    // through the rows the letters cross.
    int v = y < BAND_TOP ? 40 + y * 250 / BAND_TOP
                         : 290 + clampi(y - BAND_TOP, 0, HORIZON) * 390 / (HORIZON - BAND_TOP);
    int dx = x - SUN_X, dy = (HORIZON - y) * 3;
    int d = int(isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
    int glow = maxi(0, 200 - d);
    v += glow * glow * 220 / 40000; // up to +220 right above the sunset
    return clampi(v * top / 1000, 0, top);
}

void paint_sky(Canvas& c, const Palette& p)
{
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

void paint_stars(Canvas& c, const Palette& p, Rng& g)
{
    int top = ramp_max(p, STAR);
    for (int i = 0; i < 260; ++i) {
        int x = rand_range(g, 0, W - 1);
        int y = rand_range(g, 0, 130);
        int fade = 1024 - y * 1024 / 140;       // fewer, dimmer stars near the glow
        if (rand_range(g, 0, 1023) > fade) continue;
        if (c.ramp[y][x] != SKY) continue;
        int b = rand_range(g, 0, top) * fade / 1024;
        b = b / 16 * 16;
        put(c, x, y, STAR, b);
        if (i % 23 == 0 && y < 110) {             // a few bright cross-shaped stars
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

constexpr int PL_X = 246, PL_Y = 80, PL_R = 30;
// Ring plane tilt: cos/sin of -14 degrees in 1/1024.
constexpr int RING_C = 994, RING_S = -248;

// Ring brightness (ramp position) at a ring-frame radius rho in 1/64 radius,
// or -1 for a gap.
int ring_at(const Palette& p, int rho)
{
    if (rho < 88 || rho > 132) return -1;
    if (rho >= 108 && rho <= 111) return -1; // the dark division
    int top = ramp_max(p, RING);
    int band = int(hash3(rho / 2, 0, 31) % 5);
    int v = top * (6 + band) / 10;
    if (rho > 122) v = v * 2 / 3;
    return v;
}

void paint_planet(Canvas& c, const Palette& p)
{
    int top = ramp_max(p, PLANET);
    int rtop = ramp_max(p, RING);
    // Light from the sunset: low, left and a little in front.
    const int lx = -560, ly = 430, lz = 700;
    for (int y = PL_Y - 40; y <= PL_Y + 40; ++y)
        for (int x = PL_X - 72; x <= PL_X + 72; ++x) {
            int dx = x - PL_X, dy = y - PL_Y;
            int u = (dx * RING_C + dy * RING_S) / 16;   // 1/64 px
            int w = (-dx * RING_S + dy * RING_C) / 16;
            // The ring is thin and seen almost edge-on: sample it 4 x 4 per
            // pixel, so its rims and its gap come out smooth and unbroken.
            int ring_sum = 0, ring_hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    int fx = dx * 8 + sx * 2 - 3, fy = dy * 8 + sy * 2 - 3; // 1/8 px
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
                int z = int(isqrt(z2)); // 1/16 px
                int lam = (dx * 16 * lx + dy * 16 * ly + z * lz) / (PL_R * 16);
                lam = clampi(lam, 0, 1024);
                // Cloud bands follow the ring plane, wobbling a little.
                int lat = w / 64 + (value_noise(x, y, 14, 5, 41) - 512) / 200;
                int stripe = int(hash3(lat / 3, 0, 43) % 9) - 4;
                int v = 70 + lam * 930 / 1024;
                v = v * (100 + stripe * 5) / 100;
                // Shadow the ring casts on the disc, just above the ring front.
                int shadow_rho = int(isqrt(int64_t(u + 320) * (u + 320) +
                                           int64_t(w + 200) * (w + 200) * 18) / PL_R);
                if (w < 0 && ring_at(p, shadow_rho) >= 0) v = v * 55 / 100;
                // A thin bright atmosphere along the lit limb.
                if (dx * dx + dy * dy >= (PL_R - 1) * (PL_R - 1) && lam > 300) v += 160;
                put(c, x, y, PLANET, clampi(v * top / 1000, 0, top));
            } else if (ring_hits >= 3 && !in_disc) {
                int lit = clampi(900 - dx * 4, 520, 1024); // sun side is brighter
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

// A comet sliding down towards the citadel, its tail pointing away from
// the sunset.
void paint_comet(Canvas& c, const Palette& p, int hx, int hy)
{
    int top = ramp_max(p, STAR);
    const int len = 34;
    for (int k = 0; k < len; ++k) {
        int x = hx - k * 3 / 2, y = hy - k * 2 / 5;
        int v = top - k * top / len;
        put(c, x, y, STAR, v);
        if (k > 3 && k < len * 2 / 3) put(c, x + 1, y - 1, STAR, v * 2 / 3);
    }
    put(c, hx + 1, hy, STAR, top * 3 / 4);
    put(c, hx, hy + 1, STAR, top * 3 / 4);
}

void paint_moon(Canvas& c, const Palette& p, int cx, int cy, int r)
{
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
void paint_sun(Canvas& c, const Palette& p, int cx, int cy, int r)
{
    int top = ramp_max(p, SKY);
    for (int y = cy - r - 12; y <= cy + r; ++y)
        for (int x = cx - r - 24; x <= cx + r + 24; ++x) {
            if (x < 0 || x >= W || y < 0 || y > HORIZON) continue;
            int dx = x - cx, dy = y - cy;
            int d = int(isqrt(int64_t(dx) * dx * 256 + int64_t(dy) * dy * 256 * 4)); // 1/16 px
            if (d <= r * 32) put(c, x, y, SKY, top);
            else if (c.ramp[y][x] == SKY) {
                int lift = maxi(0, (r + 12) * 32 - d) * top / ((12) * 32 * 3);
                put(c, x, y, SKY, mini(top, c.pos[y][x] + lift));
            }
        }
}

void paint_clouds(Canvas& c, const Palette& p)
{
    int top = ramp_max(p, CLOUD);
    for (int y = 96; y < HORIZON; ++y)
        for (int x = 0; x < W; ++x) {
            // Long thin strata, thicker towards the horizon.
            int win = maxi(0, 1024 - absi(y - 132) * 1024 / 26);
            int d = fbm(x + y * 2, y, 70, 7, 53) - 520 + win / 6 - 170;
            d = d * win / 1024;
            if (d <= 0) continue;
            int under = value_noise(x, y + 1, 70, 7, 53) > value_noise(x, y - 1, 70, 7, 53);
            int dx = x - SUN_X;
            int near_sun = maxi(0, 1024 - absi(dx) * 6);
            int v = 300 + near_sun * 500 / 1024 + (y - 100) * 4 + (under ? 120 : 0) -
                    clampi(d, 0, 120);
            put(c, x, y, CLOUD, clampi(v * top / 1000, 0, top));
        }
}

// A mountain range from a ridge line: rim-lit crest, snow on the high
// peaks catching the last light, gullies down the flanks, mist at the foot.
struct RangeLook {
    int crest, body, mist, snow_line, seed;
};

void paint_range(Canvas& c, const Palette& p, RampId id, const std::vector<int>& ridge_y,
                 const RangeLook& look)
{
    int top = ramp_max(p, id);
    for (int x = 0; x < W; ++x) {
        int ry = ridge_y[x];
        int slope = ridge_y[mini(x + 2, W)] - ridge_y[maxi(x - 2, 0)];
        // Which way a face turns to the sunset, eased over a few pixels
        // either side of the sun so the lighting does not flip in one column.
        int toward = clampi((SUN_X - x) * 1024 / 12, -1024, 1024);
        int facing = slope * toward / 1024; // >0: faces the sunset
        int sun = maxi(0, 1024 - absi(x - SUN_X) * 5);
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
            v += (fbm(x * 3, y * 2, 30, 40, look.seed) - 512) / 10; // weathering
            if (d < snow) v = facing >= 0 ? 960 : 720;
            else if (d < 2 && facing > 0) v = look.crest + sun * 250 / 1024;
            else if (d < 1) v = (v + look.crest) / 2;
            int low = clampi((y - (HORIZON - 22)) * 1024 / 22, 0, 1024);
            v += (look.mist - v) * low / 1024;
            put(c, x, y, id, clampi(v * top / 1000, 0, top));
        }
    }
}

struct Tower {
    int x0, x1, top, spire;
};

void paint_citadel(Canvas& c, const Palette& p, Rng& g, std::vector<int>& ground)
{
    int top = ramp_max(p, NEAR);
    int ltop = ramp_max(p, LIGHT);
    // Left cliff: plateau, then a steep fall to the water.
    for (int x = 0; x <= W; ++x) {
        int y;
        if (x < 78) y = 122 + x / 12;
        else if (x < 116) y = 128 + (x - 78) * (x - 78) * 36 / (38 * 38);
        else y = HORIZON + 1;
        y += int(hash3(x / 3, 0, 61) % 3) - 1;
        ground[x] = y;
    }
    // Right shore: a low rocky rise.
    for (int x = 250; x <= W; ++x)
        ground[x] = mini(ground[x], HORIZON - (x - 250) * (x - 250) / 240 -
                                        int(hash3(x / 4, 1, 61) % 3));
    for (int x = 0; x < W; ++x)
        for (int y = ground[x]; y <= HORIZON; ++y) {
            int d = y - ground[x];
            int v = 300 - mini(d, 30) * 5;
            if (d < 1) v = 560 + (x > 200 ? 0 : x * 2);
            v += (value_noise(x, y * 3, 6, 18, 67) - 512) / 5; // cracked rock
            // Ledges of layered rock, catching light on their upper lip.
            int layer = y + (value_noise(x, 0, 20, 1, 69) - 512) / 128;
            if (x < 130 && d > 2) {
                if (layer % 7 == 0) v += 200;
                else if (layer % 7 == 1) v -= 60;
            }
            // The cliff face turned to the sunset is rim-lit.
            if (x < 130 && ground[x + 1] > y) v = 860;
            else if (x < 130 && ground[mini(x + 3, W)] > y) v = 600;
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
            // The path itself, a line of warm lamplight on the steps.
            if (x < W && ground[x] <= y) {
                put(c, x, y, LIGHT, 16);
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
        {6, 17, 96, 0},  {20, 40, 74, 56},  {43, 50, 88, 74},
        {53, 66, 100, 0}, {69, 75, 92, 80}, {30, 62, 108, 0},
    };
    for (const Tower& t : towers) {
        int base = 130;
        for (int x = t.x0; x <= t.x1; ++x) {
            for (int y = t.top; y < base; ++y) {
                // Battlements on the wide tops.
                if (y < t.top + 2 && t.x1 - t.x0 > 10 && ((x - t.x0) / 3) % 2 == 1) continue;
                int v = 240;
                if (x == t.x1) v = 820;      // rim light from the sunset side
                else if (x == t.x1 - 1) v = 520;
                else if (x == t.x0) v = 140;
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
            put(c, cx, t.spire - 2, LIGHT, ltop); // beacon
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

void paint_lake(Canvas& c, const Palette& p)
{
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
            int keep = 860 - mini(depth, 60) * 3; // water darkens towards the viewer
            if (r == LIGHT) keep = 1024;
            v = v * keep / 1024;
            // The cliff's mirror image takes on the water's sheen, so that cliff
            // and reflection stay two shapes.
            if (r == NEAR) v += ramp_max(p, NEAR) / 6;
            // Glitter streaks where the sunset lights the ripples.
            int sun = maxi(0, 60 - absi(x - SUN_X) * 60 / (20 + depth));
            int ripple = int(hash3(x / (3 + depth / 8), y, 73) % 100);
            if (sun > 0 && ripple < sun * 3 / 4) {
                r = SKY;
                v = sky_top * (850 + ripple) / 1000;
            } else if (ripple < 7 && depth > 2) {
                v += r == SKY ? 48 : 80; // faint light ripples on open water
            }
            if (depth == 1) v = v * 3 / 4 + ramp_max(p, r) / 5; // the waterline
            if (depth == 1 && x < 118 && hash3(x / 4, y, 77) % 5 != 0) {
                // Under the cliff the waterline catches the afterglow, broken
                // by the swell and fading out towards the jetty.
                r = SKY;
                v = sky_top * (800 + int(hash3(x / 2, y, 75) % 60) - maxi(0, x - 80) * 3) / 1000;
            }
            if (depth == 2) v = v * 7 / 8;
            put(c, x, y, r, v);
        }
    }
}

void paint_foreground(Canvas& c, const Palette& p, Rng& g)
{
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
            if (d > 2 && hash3(x / 3, y / 2, 85) % 19 == 0) // pebbles, lit on top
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
            put(c, x, y, INK, k > h - 3 ? itop : itop - 16); // whole steps: no dither to black
            if (k > 2 && k < h - 2 && k % 3 != 0)
                put(c, x + (x0 < SUN_X ? 1 : -1), y, NEAR, (k > h / 2 ? 900 : 700) * top / 1000);
        }
        if (i % 5 == 0) // a cattail head
            for (int k = 0; k < 4; ++k) {
                put(c, x0 + lean, y0 - h - k, INK, itop - 16);
                put(c, x0 + lean + (x0 < SUN_X ? 1 : -1), y0 - h - k, NEAR, 700 * top / 1000);
            }
    }
}

// ---------------------------------------------------------------- logo

// Letter shapes in 1/4-pixel units on a 28x32 pixel cell: rounded-square
// strokes, a sturdy sci-fi face.
constexpr int LW = 28 * 4, LH = 32 * 4, LT = 8 * 4;

bool in_rrect(int x, int y, int x0, int y0, int x1, int y1, int r)
{
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    int qx = maxi(maxi(x0 + r - x, x - (x1 - r)), 0);
    int qy = maxi(maxi(y0 + r - y, y - (y1 - r)), 0);
    return qx * qx + qy * qy <= r * r;
}

// Convex quad, corners clockwise on screen (y down).
bool in_quad(int x, int y, const int q[8])
{
    for (int i = 0; i < 4; ++i) {
        int ax = q[i * 2], ay = q[i * 2 + 1];
        int bx = q[(i * 2 + 2) % 8], by = q[(i * 2 + 3) % 8];
        int64_t cr = int64_t(bx - ax) * (y - ay) - int64_t(by - ay) * (x - ax);
        if (cr < 0) return false;
    }
    return true;
}

bool ring_shape(int x, int y, int y1)
{
    return in_rrect(x, y, 0, 0, LW, y1, 44) && !in_rrect(x, y, LT, LT, LW - LT, y1 - LT, 12);
}

bool in_letter(char ch, int x, int y)
{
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

void paint_logo(Canvas& c, const Palette& p)
{
    const char* name = "QUORVAN";
    const int n = int(strlen(name));
    const int gap = 6, cell = 28;
    const int total = n * cell + (n - 1) * gap;
    const int ox = (W - total) / 2, oy = 11; // clear of a TV's overscan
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
    for (int y = 0; y < BAND_TOP; ++y)
        for (int x = 0; x < W; ++x) {
            bool shadow = false, outline = false, halo = false;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    int m = absi(dx) + absi(dy);
                    if (!at(x - dx, y - dy)) continue;
                    if (m <= 3 && absi(dx) <= 2 && absi(dy) <= 2) outline = true;
                    else if (m <= 4) halo = true;
                }
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (absi(dx) + absi(dy) <= 3 && at(x - dx - 3, y - dy - 1)) shadow = true;
            if (outline) put(c, x, y, INK, at(x, y) ? 0 : 16);
            else if (shadow) put(c, x, y, INK, 0);
            else if (halo) put(c, x, y, INK, ink_top);
        }
    // Metal: pale top, a hard dark band just under the middle, bright below,
    // with a bevel light on upper edges and shade on lower ones.
    int gtop = ramp_max(p, GOLD);
    for (int y = 0; y < BAND_TOP; ++y)
        for (int x = 0; x < W; ++x) {
            if (!at(x, y)) continue;
            int t = (y - oy) * 1000 / 32;
            int v;
            if (t < 520) v = 1000 - t * 520 / 520;             // 1000 -> 480
            else v = 180 + (t - 520) * 700 / 480;              // 180 -> 880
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
}

// ---------------------------------------------------------------- output

std::vector<uint8_t> encode_bmp(const Palette& p, const std::vector<uint8_t>& idx)
{
    std::vector<BmpColour> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = BmpColour{uint8_t(p.col[i].r), uint8_t(p.col[i].g), uint8_t(p.col[i].b)};
    return encode_palette_bmp(W, H, 8, colours, idx);
}

// Returns the number of band pixels whose colour would vanish when dimmed.
int count_unsafe_band_pixels(const Palette& p, const std::vector<uint8_t>& idx, int& first)
{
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

// How well the scroller's letters read over the band rows, as the intro
// shows them in 5-6-5: the share of pixels light enough (luma >= 45) that
// the 65 % body differs from the picture around it, and the share against
// which the red outline has a contrast ratio of at least 1.5.
struct BandFigures {
    double light_share, contrast_share;
};

constexpr double MIN_LIGHT_SHARE = 0.75;
constexpr double MIN_CONTRAST_SHARE = 0.90;

double linear(int v8)
{
    double v = v8 / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(int r8, int g8, int b8)
{
    return 0.2126 * linear(r8) + 0.7152 * linear(g8) + 0.0722 * linear(b8);
}

BandFigures band_figures(const Palette& p, const std::vector<uint8_t>& idx)
{
    const double red = luminance(255, 0, 0);
    long light = 0, contrast = 0, total = 0;
    for (int y = BAND_TOP; y <= BAND_BOTTOM; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgb& c = p.col[idx[y * W + x]];
            int r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
            int r8 = (r5 << 3) | (r5 >> 2), g8 = (g6 << 2) | (g6 >> 4), b8 = (b5 << 3) | (b5 >> 2);
            if (299 * r8 + 587 * g8 + 114 * b8 >= 45 * 1000) ++light;
            double l = luminance(r8, g8, b8);
            double hi = l > red ? l : red, lo = l > red ? red : l;
            if ((hi + 0.05) >= 1.5 * (lo + 0.05)) ++contrast;
            ++total;
        }
    return BandFigures{double(light) / total, double(contrast) / total};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.bmp\n", argv[0]);
        return 2;
    }
    Palette pal = make_palette();
    if (pal.used > 256) {
        fprintf(stderr, "gen_background: palette needs %d entries\n", pal.used);
        return 1;
    }
    static Canvas canvas;
    Rng rng{0x51A7C0DEu};

    paint_sky(canvas, pal);
    paint_stars(canvas, pal, rng);
    paint_comet(canvas, pal, 168, 62);
    paint_moon(canvas, pal, 58, 66, 6);
    paint_planet(canvas, pal);
    paint_sun(canvas, pal, SUN_X, 139, 7);
    paint_clouds(canvas, pal);
    // Far peaks leave a low pass where the sun went down; the planet sets
    // behind the big peak on the right.
    static const Peak far_keys[] = {{0, 108}, {60, 100},  {110, 120}, {130, 130},
                                    {150, 141}, {172, 128}, {204, 104}, {226, 118},
                                    {250, 110}, {268, 118}, {298, 100}, {320, 110}};
    std::vector<int> far = ridge(rng, far_keys, 12, 9, 76);
    paint_range(canvas, pal, FAR, far, RangeLook{820, 300, 700, 114, 91});
    static const Peak mid_keys[] = {{0, 140},   {100, 146}, {128, 150}, {150, 156},
                                    {178, 146}, {206, 136}, {232, 146}, {262, 130},
                                    {292, 140}, {320, 128}};
    std::vector<int> mid = ridge(rng, mid_keys, 10, 7, 74);
    paint_range(canvas, pal, MID, mid, RangeLook{760, 260, 640, 0, 93});
    std::vector<int> ground(W + 1, HORIZON + 1);
    paint_citadel(canvas, pal, rng, ground);
    paint_lake(canvas, pal);
    paint_foreground(canvas, pal, rng);
    paint_logo(canvas, pal);

    std::vector<uint8_t> idx = quantise(canvas, pal);
    int first = -1;
    int bad = count_unsafe_band_pixels(pal, idx, first);
    if (bad > 0) {
        const Rgb& c = pal.col[idx[first]];
        fprintf(stderr,
                "gen_background: %d pixels in rows %d..%d dim to the colour key "
                "(first at %d,%d: palette %d = %d,%d,%d)\n",
                bad, BAND_TOP, BAND_BOTTOM, first % W, first / W, idx[first], c.r, c.g, c.b);
        return 1;
    }

    BandFigures band = band_figures(pal, idx);
    printf("gen_background: rows %d..%d: %.1f%% of pixels with luma >= 45, %.1f%% with outline "
           "contrast >= 1.5\n",
           BAND_TOP, BAND_BOTTOM, band.light_share * 100, band.contrast_share * 100);
    if (band.light_share < MIN_LIGHT_SHARE || band.contrast_share < MIN_CONTRAST_SHARE) {
        fprintf(stderr, "gen_background: the band rows need at least %.0f%% and %.0f%%\n",
                MIN_LIGHT_SHARE * 100, MIN_CONTRAST_SHARE * 100);
        return 1;
    }

    std::vector<uint8_t> bmp = encode_bmp(pal, idx);
    FILE* f = fopen(argv[1], "wb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    bool ok = fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        fprintf(stderr, "gen_background: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
