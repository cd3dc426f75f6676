// gen_background: writes the QUORVAN title-screen background as a 320x240
// 8-bit palettised BMP. A ringed planet over a dusk sky, layered mountains,
// a citadel on a cliff and a lake mirroring it all; the "QUORVAN" logo sits
// in the top rows, where the scroller never passes.
//
// Everything is integer arithmetic with a fixed-seed PRNG, so the output is
// the same bytes on every machine and every run.
//
// usage: gen_background OUT.bmp

#include <cstdio>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "picture.h"

namespace {

std::vector<uint8_t> encode_bmp(const Palette& p, const std::vector<uint8_t>& idx) {
  std::vector<BmpColour> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = BmpColour{uint8_t(p.col[i].r), uint8_t(p.col[i].g), uint8_t(p.col[i].b)};
  return encode_palette_bmp(W, H, 8, colours, idx);
}

// The highlights, the crests' light, the waterline and the sky, each
// against what the letters need of it.
bool picture_figures_hold(const Palette& pal, const Canvas& canvas,
                          const std::vector<uint8_t>& idx) {
  bool ok = true;
  int first = -1;
  const int warm = count_warm_highlights(pal, idx, first);
  if (warm > 0) {
    const Rgb& c = pal.col[idx[first]];
    fprintf(stderr,
            "gen_background: %d warm highlights in rows %d..%d that the outline cannot stand "
            "%.1f : 1 against (first at %d,%d: %d,%d,%d)\n",
            warm, BAND_TOP, LETTER_BOTTOM, STRONG_RATIO, first % W, first / W, c.r, c.g, c.b);
    ok = false;
  }
  const CrestFigures crest = crest_figures(pal, canvas, idx);
  const Ramp& sky = pal.ramp[SKY];
  const int sun_core = luma1000(shown(pal.col[sky.base + sky.count - 1]));
  printf(
      "gen_background: crests lit (luma >= %d) in %.0f%% of the columns near the sun, %.0f%% of "
      "those far from it; the brightest %.1f, the sun's core %.1f\n",
      CREST_BRIGHT, crest.near_share * 100, crest.far_share * 100, crest.brightest1000 / 1000.0,
      sun_core / 1000.0);
  if (crest.brightest1000 > sun_core || crest.far_share * 2 > crest.near_share) {
    fprintf(stderr,
            "gen_background: crest light must fall off away from the sun (far at most half as "
            "often lit as near) and stay below the sun's core\n");
    ok = false;
  }
  const int waterline = light_pixels_in_row(pal, idx, HORIZON + 1);
  int around = 0;
  for (int row : {HORIZON - 1, HORIZON, HORIZON + 2, HORIZON + 3})
    around = maxi(around, light_pixels_in_row(pal, idx, row));
  printf(
      "gen_background: the waterline, row %d, holds %d pixels of luma > %d, the rows around it "
      "at most %d\n",
      HORIZON + 1, waterline, WATERLINE_LIGHT, around);
  if (waterline > around) {
    fprintf(stderr, "gen_background: the waterline reads as a ruled line\n");
    ok = false;
  }
  const std::vector<int> medians = sky_column_medians(pal, canvas, idx);
  int lo = 255, hi = 0;
  std::string list;
  for (int m : medians) {
    lo = mini(lo, m);
    hi = maxi(hi, m);
    list += " " + std::to_string(m);
  }
  printf("gen_background: the sky's median luma by %d-pixel column in rows %d..%d:%s\n", SKY_COLUMN,
         BAND_TOP, SKY_LOW, list.c_str());
  if (hi - lo < SKY_MIN_SPREAD || hi > SKY_MAX_MEDIAN) {
    fprintf(stderr,
            "gen_background: the sky needs a gradient across the scene (medians at least %d "
            "apart) and no column lighter than %d\n",
            SKY_MIN_SPREAD, SKY_MAX_MEDIAN);
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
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
  paint_comet(canvas, pal, 112, 84);
  paint_moon(canvas, pal, 58, 66, 6);
  paint_planet(canvas, pal);
  paint_sun(canvas, pal, SUN_X, SUN_Y, SUN_R);
  paint_clouds(canvas, pal);
  // Far peaks leave a low pass where the sun went down; the planet sets
  // behind the big peak on the right.
  static const Peak far_keys[] = {{0, 108},   {60, 100},  {110, 120}, {130, 130},
                                  {150, 141}, {172, 128}, {204, 104}, {226, 118},
                                  {250, 110}, {268, 118}, {298, 100}, {320, 110}};
  std::vector<int> far = ridge(rng, far_keys, 12, 9, 76);
  paint_range(canvas, pal, FAR, far, RangeLook{820, 300, 600, 114, 91});
  static const Peak mid_keys[] = {{0, 140},   {100, 146}, {128, 150}, {150, 156}, {178, 146},
                                  {206, 136}, {232, 146}, {262, 130}, {292, 140}, {320, 128}};
  std::vector<int> mid = ridge(rng, mid_keys, 10, 7, 74);
  paint_range(canvas, pal, MID, mid, RangeLook{760, 260, 640, 0, 93});
  std::vector<int> ground(W + 1, HORIZON + 1);
  paint_citadel(canvas, pal, rng, ground);
  paint_lake(canvas, pal);
  paint_foreground(canvas, pal, rng);
  const int logo_bottom = paint_logo(canvas, pal);
  if (logo_bottom > LOGO_BOTTOM) {
    fprintf(stderr,
            "gen_background: the logo reaches row %d; the letters' crest on row %d needs it to "
            "end by row %d\n",
            logo_bottom, BAND_TOP, LOGO_BOTTOM);
    return 1;
  }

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

  BandFigures band = band_figures(pal, idx, BAND_TOP, BAND_BOTTOM);
  BandFigures letters = band_figures(pal, idx, BAND_TOP, LETTER_BOTTOM);
  printf(
      "gen_background: rows %d..%d: %.1f%% of pixels with luma >= 45, %.1f%% with outline "
      "contrast >= 1.5; rows %d..%d: %.1f%% with luma >= 45, %.1f%% with contrast >= 3\n",
      BAND_TOP, BAND_BOTTOM, band.light_share * 100, band.contrast_share * 100, BAND_TOP,
      LETTER_BOTTOM, letters.light_share * 100, letters.strong_share * 100);
  if (band.light_share < MIN_LIGHT_SHARE || band.contrast_share < MIN_CONTRAST_SHARE ||
      letters.light_share < MIN_LIGHT_SHARE || letters.strong_share < MIN_STRONG_SHARE) {
    fprintf(stderr,
            "gen_background: the band rows need at least %.0f%% and %.0f%%, the letters' rows "
            "%.0f%% and %.0f%%\n",
            MIN_LIGHT_SHARE * 100, MIN_CONTRAST_SHARE * 100, MIN_LIGHT_SHARE * 100,
            MIN_STRONG_SHARE * 100);
    return 1;
  }

  // Each stretch of BAND_STEP rows on its own: letters cross them all in
  // turn, and one where the outline melts into the picture shows on
  // every pass, whatever the average.
  int weakest_top = BAND_TOP;
  double weakest = 2.0;
  for (int top = BAND_TOP; top <= LETTER_BOTTOM; top += BAND_STEP) {
    double share =
        band_figures(pal, idx, top, mini(top + BAND_STEP - 1, LETTER_BOTTOM)).strong_share;
    if (share < weakest) {
      weakest = share;
      weakest_top = top;
    }
  }
  printf(
      "gen_background: the weakest %d rows, %d..%d: %.1f%% with contrast >= 3; rows %d..%d: "
      "%.1f%% with contrast >= %.1f\n",
      BAND_STEP, weakest_top, mini(weakest_top + BAND_STEP - 1, LETTER_BOTTOM), weakest * 100,
      BAND_TOP, LETTER_BOTTOM, letters.clear_share * 100, STRONG_RATIO);
  if (weakest < MIN_STRONG_SHARE) {
    fprintf(stderr, "gen_background: every %d rows of %d..%d need %.0f%% with contrast >= 3\n",
            BAND_STEP, BAND_TOP, LETTER_BOTTOM, MIN_STRONG_SHARE * 100);
    return 1;
  }

  bool clear = letters.clear_share >= MIN_CLEAR_SHARE;
  if (!clear)
    fprintf(stderr, "gen_background: rows %d..%d need %.0f%% with contrast >= %.1f, not %.1f%%\n",
            BAND_TOP, LETTER_BOTTOM, MIN_CLEAR_SHARE * 100, STRONG_RATIO,
            letters.clear_share * 100);
  if (!picture_figures_hold(pal, canvas, idx) || !clear) return 1;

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
