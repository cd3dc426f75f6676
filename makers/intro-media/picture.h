// The picture subcommand: any picture into the intro's background, a
// 320 x 240 BMP of 256 colours, with a report of how the band will read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/wave.h"
#include "image_read.h"

enum class FitMode { Fill, Fit, Crop };

struct PictureOptions {
  FitMode fit = FitMode::Fill;
  int crop_x = 0, crop_y = 0, crop_w = 0, crop_h = 0;  // FitMode::Crop, source pixels
  uint8_t matte[3] = {0, 0, 0};  // behind transparent parts and the bars of Fit
  double dither = 1.0;           // 0 (none) to 1 (full)
};

// What the band of letters will look like over the picture.
struct BandReport {
  double readable_share = 0;  // band pixels whose 65 % copy differs by 15 levels or more
  double red_contrast = 0;    // median luminance contrast of pure red against the band
  double near_red_share = 0;  // band pixels too close to red for the outline to show
  int moved_colours = 0;      // palette entries moved off "all levels 0 or 1"
  double moved_share = 0;     // share of the picture's pixels using them
};

struct PictureResult {
  std::vector<uint8_t> bmp;  // the whole 77,878-byte file
  std::vector<uint8_t> rgb;  // 320 x 240 x 3, the picture as the BMP holds it
  BandReport band;
  int colours_used = 0;
  double quantisation_error = -1;  // libimagequant's mean square error
  std::string how;                 // how the picture was scaled and cropped
};

bool make_background(const RgbaImage& image, const PictureOptions& options, PictureResult& result,
                     std::string& error);

// Rows the band can reach, and the share of readable band pixels below
// which the tool warns.
constexpr int BAND_TOP = SCROLL_BAND_TOP;
constexpr int BAND_BOTTOM = SCROLL_BAND_BOTTOM;
