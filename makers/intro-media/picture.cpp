// Picture conversion: scaling and cropping, libimagequant's palette and
// dithering, the safe-colour pass and the band report.
#include "picture.h"

#include "bmp_file.h"
#include "display/layouts.h"
#include "fx/dim.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;

// The 16-bit display keeps 5, 6 and 5 bits; SDL widens them back by
// repeating the top bits.
void to_display(const uint8_t in[3], int out[3]) {
  const int r = in[0] >> 3, g = in[1] >> 2, b = in[2] >> 3;
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// The intro's dimming of one displayed colour, packed back to 16 bits.
void dimmed_display(const int in[3], int out[3]) {
  uint8_t d[3];
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(dim_level(in[c]));
  to_display(d, out);
}

// A colour whose 16-bit levels are all 0 or 1 dims to black, and black
// inside a letter is drawn as a hole.
bool dims_to_black(const uint8_t c[3]) {
  return (c[0] >> 3) <= 1 && (c[1] >> 2) <= 1 && (c[2] >> 3) <= 1;
}

// The nearest colour that keeps a level of 2: the channel closest to it.
void make_safe(uint8_t c[3]) {
  const int need[3] = {16 - c[0], 8 - c[1], 16 - c[2]};
  int best = 1;
  for (int i = 0; i < 3; ++i)
    if (need[i] < need[best]) best = i;
  c[best] = static_cast<uint8_t>(best == 1 ? 8 : 16);
}

double luminance(const int c[3]) {
  double l[3];
  for (int i = 0; i < 3; ++i) {
    const double v = c[i] / 255.0;
    l[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// Area average of the source box under one target pixel, from an evenly
// spaced grid of bilinear samples.
void sample_box(const std::vector<float>& src, int sw, int sh, double x0, double y0, double bw,
                double bh, float out[3]) {
  const int nx = std::min(8, std::max(1, static_cast<int>(std::ceil(bw)))),
            ny = std::min(8, std::max(1, static_cast<int>(std::ceil(bh))));
  float acc[3] = {0, 0, 0};
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double sx = std::clamp(x0 + (i + 0.5) * bw / nx - 0.5, 0.0, sw - 1.0);
      const double sy = std::clamp(y0 + (j + 0.5) * bh / ny - 0.5, 0.0, sh - 1.0);
      const int ix = std::min(static_cast<int>(sx), sw - 2 < 0 ? 0 : sw - 2);
      const int iy = std::min(static_cast<int>(sy), sh - 2 < 0 ? 0 : sh - 2);
      const int ix1 = std::min(ix + 1, sw - 1), iy1 = std::min(iy + 1, sh - 1);
      const float fx = static_cast<float>(sx - ix), fy = static_cast<float>(sy - iy);
      for (int c = 0; c < 3; ++c) {
        const float a = src[(size_t(iy) * sw + ix) * 3 + c],
                    b = src[(size_t(iy) * sw + ix1) * 3 + c];
        const float d = src[(size_t(iy1) * sw + ix) * 3 + c],
                    e = src[(size_t(iy1) * sw + ix1) * 3 + c];
        acc[c] += (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy;
      }
    }
  for (int c = 0; c < 3; ++c) out[c] = acc[c] / (nx * ny);
}

// Scales (and crops) the picture, composited over the matte, to 320 x 240 RGBA.
bool scale(const RgbaImage& in, const PictureOptions& o, std::vector<uint8_t>& out,
           std::string& how, std::string& error) {
  // Linear light, so that averaging does not darken edges.
  std::vector<float> lin(size_t(in.width) * in.height * 3);
  for (size_t p = 0; p < size_t(in.width) * in.height; ++p) {
    const float a = in.rgba[p * 4 + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) {
      const float v = in.rgba[p * 4 + c] / 255.0f, m = o.matte[c] / 255.0f;
      const float mixed = v * a + m * (1 - a);
      lin[p * 3 + c] = std::pow(mixed, 2.2f);
    }
  }
  double sx = 0, sy = 0, sw = in.width, sh = in.height;  // source rectangle
  double dx = 0, dy = 0, dw = W, dh = H;                 // where it lands
  char text[200];
  if (o.fit == FitMode::Crop) {
    if (o.crop_w <= 0 || o.crop_h <= 0 || o.crop_x < 0 || o.crop_y < 0 ||
        long(o.crop_x) + o.crop_w > in.width || long(o.crop_y) + o.crop_h > in.height) {
      error = "the crop " + std::to_string(o.crop_x) + "," + std::to_string(o.crop_y) + "," +
              std::to_string(o.crop_w) + "," + std::to_string(o.crop_h) +
              " does not lie inside the " + std::to_string(in.width) + " x " +
              std::to_string(in.height) + " picture: give X,Y,W,H with X + W at most " +
              std::to_string(in.width) + " and Y + H at most " + std::to_string(in.height);
      return false;
    }
    sx = o.crop_x, sy = o.crop_y, sw = o.crop_w, sh = o.crop_h;
  }
  const double scale_fill = std::max(W / sw, H / sh), scale_fit = std::min(W / sw, H / sh);
  if (o.fit == FitMode::Fit) {
    dw = sw * scale_fit, dh = sh * scale_fit;
    dx = (W - dw) / 2, dy = (H - dh) / 2;
    std::snprintf(
        text, sizeof text,
        "fit: the whole %d x %d picture scaled by %.3f to %.0f x %.0f, centred on the matte",
        in.width, in.height, scale_fit, dw, dh);
  } else {
    const double cw = W / scale_fill, ch = H / scale_fill;
    sx += (sw - cw) / 2, sy += (sh - ch) / 2, sw = cw, sh = ch;
    std::snprintf(text, sizeof text,
                  "%s: the %d x %d picture's %.0f x %.0f at %.0f,%.0f scaled by %.3f to 320 x 240",
                  o.fit == FitMode::Crop ? "crop" : "fill (cropped to the shape of the screen)",
                  in.width, in.height, sw, sh, sx, sy, scale_fill);
  }
  how = text;
  out.assign(size_t(W) * H * 4, 255);
  const double bw = sw / dw, bh = sh / dh;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &out[(size_t(y) * W + x) * 4];
      float v[3];
      if (x + 0.5 < dx || x + 0.5 > dx + dw || y + 0.5 < dy || y + 0.5 > dy + dh) {
        for (int c = 0; c < 3; ++c) p[c] = o.matte[c];
        continue;
      }
      sample_box(lin, in.width, in.height, sx + (x - dx) * bw, sy + (y - dy) * bh, bw, bh, v);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(
            std::lround(255.0 * std::pow(std::clamp(v[c], 0.0f, 1.0f), 1 / 2.2f)));
    }
  return true;
}

std::vector<uint8_t> encode_bmp(const uint8_t palette[256][3], const std::vector<uint8_t>& index) {
  std::vector<BmpColour> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = BmpColour{palette[i][0], palette[i][1], palette[i][2]};
  return encode_palette_bmp(W, H, 8, colours, index);
}

void measure_band(const std::vector<uint8_t>& rgb, BandReport& r) {
  long readable = 0, near_red = 0, total = 0;
  std::vector<double> contrast;
  const int red[3] = {255, 0, 0};
  const double red_l = luminance(red);
  for (int y = BAND_TOP; y <= BAND_BOTTOM; ++y)
    for (int x = 0; x < W; ++x) {
      int shown[3], dim[3];
      to_display(&rgb[(size_t(y) * W + x) * 3], shown);
      dimmed_display(shown, dim);
      int diff = 0, dist2 = 0;
      for (int c = 0; c < 3; ++c) {
        diff = std::max(diff, shown[c] - dim[c]);
        dist2 += (shown[c] - red[c]) * (shown[c] - red[c]);
      }
      if (diff >= 15) ++readable;
      if (dist2 < 100 * 100) ++near_red;
      const double l = luminance(shown);
      contrast.push_back((std::max(l, red_l) + 0.05) / (std::min(l, red_l) + 0.05));
      ++total;
    }
  std::nth_element(contrast.begin(), contrast.begin() + contrast.size() / 2, contrast.end());
  r.readable_share = double(readable) / total;
  r.near_red_share = double(near_red) / total;
  r.red_contrast = contrast[contrast.size() / 2];
}

}  // namespace

bool make_background(const RgbaImage& image, const PictureOptions& o, PictureResult& result,
                     std::string& error) {
  result = PictureResult{};
  std::vector<uint8_t> rgba;
  if (!scale(image, o, rgba, result.how, error)) return false;

  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, 256);
  liq_set_speed(attr, 3);
  liq_image* liq = liq_image_create_rgba(attr, rgba.data(), W, H, 0);
  liq_result* quant = nullptr;
  if (liq == nullptr || liq_image_quantize(liq, attr, &quant) != LIQ_OK) {
    error =
        "libimagequant could not reduce the picture to 256 colours: save it as PNG and give it "
        "again";
    if (liq != nullptr) liq_image_destroy(liq);
    liq_attr_destroy(attr);
    return false;
  }
  liq_set_dithering_level(quant, static_cast<float>(o.dither));
  std::vector<uint8_t> index(size_t(W) * H);
  liq_write_remapped_image(quant, liq, index.data(), index.size());
  const liq_palette* lp = liq_get_palette(quant);
  result.quantisation_error = liq_get_quantization_error(quant);
  uint8_t palette[256][3] = {};
  for (unsigned i = 0; i < lp->count && i < 256; ++i)
    palette[i][0] = lp->entries[i].r, palette[i][1] = lp->entries[i].g,
    palette[i][2] = lp->entries[i].b;
  result.colours_used = static_cast<int>(lp->count);
  liq_result_destroy(quant);
  liq_image_destroy(liq);
  liq_attr_destroy(attr);

  bool moved[256] = {};
  for (int i = 0; i < result.colours_used; ++i)
    if (dims_to_black(palette[i])) {
      make_safe(palette[i]);
      moved[i] = true;
      ++result.band.moved_colours;
    }
  long moved_pixels = 0;
  result.rgb.resize(size_t(W) * H * 3);
  for (size_t p = 0; p < index.size(); ++p) {
    if (moved[index[p]]) ++moved_pixels;
    for (int c = 0; c < 3; ++c) result.rgb[p * 3 + c] = palette[index[p]][c];
  }
  result.band.moved_share = double(moved_pixels) / index.size();
  measure_band(result.rgb, result.band);
  result.bmp = encode_bmp(palette, index);
  return true;
}
