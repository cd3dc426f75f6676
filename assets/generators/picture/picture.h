// The title picture's shared pieces: the canvas every part of the scene
// paints on, the palette ramps it is dithered onto, and small integer
// helpers. All arithmetic is integer with fixed seeds, so the picture is the
// same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "display/layouts.h"
#include "fx/dim.h"
#include "fx/wave.h"

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;
constexpr int HORIZON = 164;  // lake surface line
// The rows the scroller can cover; the lowest row a letter reaches on the wave.
constexpr int BAND_TOP = SCROLL_BAND_TOP;
constexpr int BAND_BOTTOM = 211;
constexpr int LETTER_BOTTOM = SCROLL_BAND_BOTTOM;
constexpr int SUN_X = 148, SUN_Y = 139, SUN_R = 7;  // the last of the sun, in the pass
constexpr int PL_X = 246, PL_Y = 80, PL_R = 30;     // the ringed planet's disc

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

// A colour as the intro shows it, in 5-6-5 widened back to 8 bits.
Rgb shown(const Rgb& c);
// Luma of a shown colour, 299 r + 587 g + 114 b (1000 times 8-bit luma).
int luma1000(const Rgb& s);
// Contrast ratio between a shown colour and the letters' red outline.
double outline_ratio(const Rgb& s);
// The red outline's own luma: a warm pixel brighter than it that does not
// reach STRONG_RATIO is a highlight the outline melts into.
constexpr int RED_LUMA1000 = 299 * 255;
constexpr double STRONG_RATIO = 3.5;
bool warm_highlight(const Rgb& c);
// Warm highlights below this luma are taken down to the mid-tones, those
// above up towards white (see make_palette).
constexpr int DIM_HIGHLIGHT_LUMA1000 = 130 * 1000;
constexpr double MID_TONE_RATIO = 3.4;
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
  double clear_share;  // at least STRONG_RATIO
};

constexpr double MIN_LIGHT_SHARE = 0.75;
constexpr double MIN_CONTRAST_SHARE = 0.90;
// In the rows the letters actually cross, the outline stands out clearly
// (3 : 1) on at least three quarters of the picture: dark indigo tones that are still
// light enough for the body, or bright highlights. That holds for all those
// rows together and for every BAND_STEP of them from BAND_TOP down.
constexpr double MIN_STRONG_SHARE = 0.75;
constexpr int BAND_STEP = 10;

BandFigures band_figures(const Palette& p, const std::vector<uint8_t>& idx, int top, int bottom);

// The letters' outline stands 3.5 : 1 off at least this share of the
// pixels of the rows they cross, taken together. (Every 10 rows at 3.5
// would need a picture darker than the body allows: of the 5-6-5 colours
// with luma >= 45 only one gives the outline 3.5 : 1.)
constexpr double MIN_CLEAR_SHARE = 0.25;

// Warm highlights (warm_highlight) in the letters' rows, the sun's disc
// apart; `first` is the first.
int count_warm_highlights(const Palette& p, const std::vector<uint8_t>& idx, int& first);

// Light on the ranges' crests: the brightest crest luma, and the shares of
// columns near the sun (within CREST_NEAR) and far from it (CREST_FAR or
// more) that hold a crest pixel of luma >= CREST_BRIGHT.
struct CrestFigures {
  int brightest1000;
  double near_share, far_share;
};
constexpr int CREST_NEAR = 60, CREST_FAR = 120, CREST_BRIGHT = 200;
CrestFigures crest_figures(const Palette& p, const Canvas& c, const std::vector<uint8_t>& idx);

// Pixels of luma > 80 in `row`: the waterline must hold no more than the
// rows around it, or it reads as a ruled line.
constexpr int WATERLINE_LIGHT = 80;
int light_pixels_in_row(const Palette& p, const std::vector<uint8_t>& idx, int row);

// The sky where the letters run, rows BAND_TOP..SKY_LOW, in columns of
// SKY_COLUMN pixels: the median luma of its sky pixels in each. A flat
// sky is one value across the scene; a light one melts the outline.
constexpr int SKY_LOW = 100, SKY_COLUMN = 40;
constexpr int SKY_MIN_SPREAD = 4, SKY_MAX_MEDIAN = 50;
std::vector<int> sky_column_medians(const Palette& p, const Canvas& c,
                                    const std::vector<uint8_t>& idx);
