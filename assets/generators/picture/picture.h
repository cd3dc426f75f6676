// The title picture's shared pieces: the canvas every part of the scene
// paints on, the palette ramps it is dithered onto, and small integer
// helpers. All arithmetic is integer with fixed seeds, so the picture is the
// same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

constexpr int W = 320;
constexpr int H = 240;
constexpr int HORIZON = 164;  // lake surface line
constexpr int BAND_TOP = 46;  // rows the scroller can cover
constexpr int BAND_BOTTOM = 211;
constexpr int LETTER_BOTTOM = 192;               // the lowest row a letter reaches on the wave
constexpr int SUN_X = 148, SUN_Y = 139;          // the last of the sun, in the pass
constexpr int PL_X = 246, PL_Y = 80, PL_R = 30;  // the ringed planet's disc

struct Rgb {
  int r, g, b;
};

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int maxi(int a, int b) { return a > b ? a : b; }
inline int mini(int a, int b) { return a < b ? a : b; }
inline int absi(int v) { return v < 0 ? -v : v; }

// ---------------------------------------------------------------- noise.cpp

int64_t isqrt(int64_t v);

struct Rng {
  uint32_t s;
};

uint32_t next_u32(Rng& g);
int rand_range(Rng& g, int lo, int hi);  // inclusive
uint32_t hash3(int x, int y, int seed);
// Value noise in 0..1023; sx/sy are the cell sizes in pixels.
int value_noise(int x, int y, int sx, int sy, int seed);
// Three octaves, still 0..1023.
int fbm(int x, int y, int sx, int sy, int seed);

struct Peak {
  int x, y;
};

// Ridge line in pixels for x = 0..W through the key points, roughened.
std::vector<int> ridge(Rng& g, const Peak* keys, int nkeys, int detail, int rough_pct);

// ---------------------------------------------------------------- palette.cpp

enum RampId { SKY, STAR, PLANET, RING, CLOUD, FAR, MID, NEAR, LIGHT, GOLD, INK, SHORE, RAMP_COUNT };

struct Ramp {
  int base, count;
};

struct Palette {
  Rgb col[256];
  Ramp ramp[RAMP_COUNT];
  int used;
};

Palette make_palette();
// True when the intro's 65 % copy of the colour lands on its colour key.
bool dims_to_key(const Rgb& c);

// Each pixel is a ramp and a position along it in 1/16 steps; the ordered
// dither turns positions into palette entries at the end. Positions that are
// multiples of 16 come out undithered.
struct Canvas {
  uint8_t ramp[H][W];
  int pos[H][W];
};

void put(Canvas& c, int x, int y, RampId r, int pos);
int ramp_max(const Palette& p, RampId r);
std::vector<uint8_t> quantise(const Canvas& c, const Palette& p);

// ---------------------------------------------------------------- sky.cpp

void paint_sky(Canvas& c, const Palette& p);
void paint_stars(Canvas& c, const Palette& p, Rng& g);
void paint_comet(Canvas& c, const Palette& p, int hx, int hy);
void paint_moon(Canvas& c, const Palette& p, int cx, int cy, int r);
void paint_sun(Canvas& c, const Palette& p, int cx, int cy, int r);
void paint_clouds(Canvas& c, const Palette& p);

// ---------------------------------------------------------------- planet.cpp

void paint_planet(Canvas& c, const Palette& p);

// ---------------------------------------------------------------- land.cpp

// How a mountain range is lit (ramp positions in 1/1000 of its ramp).
struct RangeLook {
  int crest, body, mist, snow_line, seed;
};

void paint_range(Canvas& c, const Palette& p, RampId id, const std::vector<int>& ridge_y,
                 const RangeLook& look);
// The cliff, its citadel and stair; fills `ground` with the cliff's top.
void paint_citadel(Canvas& c, const Palette& p, Rng& g, std::vector<int>& ground);
void paint_lake(Canvas& c, const Palette& p);
void paint_foreground(Canvas& c, const Palette& p, Rng& g);

// ---------------------------------------------------------------- logo.cpp

// The lowest row the logo may reach, its shadow and halo included: two rows
// of sky between it and the letters at the wave's crest.
constexpr int LOGO_BOTTOM = BAND_TOP - 3;

// Returns the lowest row it painted.
int paint_logo(Canvas& c, const Palette& p);

// ---------------------------------------------------------------- band.cpp

// Band pixels whose colour would vanish when dimmed; `first` is the first.
int count_unsafe_band_pixels(const Palette& p, const std::vector<uint8_t>& idx, int& first);

// How well the scroller's letters read over rows top..bottom, as the intro
// shows the picture in 5-6-5: the share of pixels light enough (luma >= 45)
// that the 65 % body differs from the picture around it, and the shares
// against which the red outline has a contrast ratio of at least 1.5 and 3.
struct BandFigures {
  double light_share, contrast_share, strong_share;
};

constexpr double MIN_LIGHT_SHARE = 0.75;
constexpr double MIN_CONTRAST_SHARE = 0.90;
// In the rows the letters actually cross, the outline stands out clearly
// (3 : 1) on at least half of the picture: dark indigo tones that are still
// light enough for the body, or bright highlights. That holds for all those
// rows together and for every BAND_STEP of them from BAND_TOP down.
constexpr double MIN_STRONG_SHARE = 0.50;
constexpr int BAND_STEP = 10;

BandFigures band_figures(const Palette& p, const std::vector<uint8_t>& idx, int top, int bottom);
