// intro-media's picture pipeline after decoding (scale, crop, quantise and
// the dark colours lifted) on any picture the readers take, with the
// options from the input's first bytes, at the tool's own pixel limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_read.h"
#include "picture.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The options: a fit mode, a crop rectangle, the matte and the dithering.
constexpr size_t OPTION_BYTES = 13;

PictureOptions options_from(const uint8_t* d) {
  PictureOptions o;
  o.fit = d[0] % 3 == 0 ? FitMode::Fill : d[0] % 3 == 1 ? FitMode::Fit : FitMode::Crop;
  const auto word = [&](int i) { return int(d[1 + 2 * i]) << 8 | d[2 + 2 * i]; };
  o.crop_x = word(0);
  o.crop_y = word(1);
  o.crop_w = word(2);
  o.crop_h = word(3);
  for (int c = 0; c < 3; ++c) o.matte[c] = d[9 + c];
  o.dither = d[12] / 255.0;
  return o;
}

// The file as the intro reads it: 320 x 240 at 8 bits from a 256-entry
// palette, rows bottom up, every pixel the colour the result reports.
void check_result(const PictureResult& r) {
  constexpr size_t W = 320, H = 240, PALETTE = 54, PIXELS = 54 + 1024;
  require(r.bmp.size() == 77878 && r.rgb.size() == W * H * 3);
  require(r.bmp[0] == 'B' && r.bmp[1] == 'M');
  require(r.colours_used >= 1 && r.colours_used <= 256);
  for (double share : {r.band.readable_share, r.band.near_red_share, r.band.moved_share})
    require(share >= 0 && share <= 1);
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x) {
      const uint8_t index = r.bmp[PIXELS + (H - 1 - y) * W + x];
      require(index < r.colours_used);
      const uint8_t* bgr = &r.bmp[PALETTE + size_t(index) * 4];
      const uint8_t* rgb = &r.rgb[(y * W + x) * 3];
      require(bgr[2] == rgb[0] && bgr[1] == rgb[1] && bgr[0] == rgb[2]);
      // No colour dims to the black that letters show as holes.
      require((rgb[0] >> 3) > 1 || (rgb[1] >> 2) > 1 || (rgb[2] >> 3) > 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < OPTION_BYTES) return 0;
  const PictureOptions options = options_from(data);
  const std::vector<uint8_t> bytes(data + OPTION_BYTES, data + size);
  RgbaImage image;
  std::string error;
  if (!read_image_bytes("input", bytes, image, error)) return 0;
  PictureResult result;
  if (make_background(image, options, result, error)) {
    require(!result.how.empty());
    check_result(result);
  } else {
    require(!error.empty());
  }
  return 0;
}
