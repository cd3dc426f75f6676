// Picture readers of intro-media.
#include "image_read.h"

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "files.h"

namespace {

// The decoder's own memory (a progressive JPEG keeps every coefficient of
// the picture: 6 bytes a pixel at full colour resolution) is capped, and so
// are the scans a progressive JPEG may have (each is a pass over the whole
// picture; real ones have about ten).
constexpr long MAX_JPEG_MEMORY = 384L << 20;
constexpr int MAX_JPEG_SCANS = 500;

long pixel_limit = MAX_PICTURE_PIXELS;

bool size_ok(long w, long h, const std::string& path, std::string& error) {
  if (w <= 0 || h <= 0 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE || w * h > pixel_limit) {
    error = path + ": a picture of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels cannot be used (at most " + std::to_string(MAX_PICTURE_SIDE) +
            " pixels a side and " + std::to_string(pixel_limit / 1000000) +
            " million pixels: scale it down first)";
    return false;
  }
  return true;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

// Whether the chunks before the picture data say how its levels are coded
// (gAMA or sRGB); libpng takes 16-bit samples without either for linear light.
bool png_states_gamma(const std::vector<uint8_t>& b) {
  for (size_t at = 8; at + 8 <= b.size();) {
    const uint32_t length = be32(b, at);
    const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
    if (type == "IDAT" || type == "IEND") return false;
    if (type == "gAMA" || type == "sRGB") return true;
    if (length > b.size() - at - 8) return false;
    at += 12 + size_t(length);
  }
  return false;
}

bool read_png(const std::string& path, const std::vector<uint8_t>& bytes, RgbaImage& image,
              std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    error = path + ": not a readable PNG (" + png.message + "): save it again as PNG, or as JPEG";
    return false;
  }
  if (!size_ok(png.width, png.height, path, error)) {
    png_image_free(&png);
    return false;
  }
  const bool palette = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  const bool grey = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Sixteen bits a sample with nothing said of their coding are taken as
  // what nearly every program writes, sRGB levels, as ImageMagick does:
  // read as they are (libpng would treat them as linear light and brighten
  // them), then cut to 8 bits.
  const bool raw16 = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0 && !png_states_gamma(bytes);
  image.form = std::string("PNG, ") +
               (palette ? "palette"
                : grey  ? "greyscale"
                        : "true colour") +
               (raw16 ? ", 16 bits a sample" : "") + (alpha ? " with transparency" : "");
  png.format = raw16 ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  std::vector<uint16_t> wide;
  if (raw16)
    wide.assign(PNG_IMAGE_SIZE(png) / 2, 0);
  else
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(
          &png, nullptr, raw16 ? static_cast<void*>(wide.data()) : image.rgba.data(), 0, nullptr)) {
    error = path + ": the PNG is damaged (" + png.message +
            "): save it again from the original, or copy it again";
    png_image_free(&png);
    image.rgba.clear();
    return false;
  }
  if (raw16) {
    // libpng gives linear samples with the colour multiplied by alpha.
    image.rgba.assign(wide.size(), 0);
    for (size_t p = 0; p + 3 < wide.size(); p += 4) {
      const uint32_t a = wide[p + 3];
      for (int c = 0; c < 3; ++c) {
        const uint32_t v =
            a == 0 ? 0 : std::min<uint32_t>(65535, (uint32_t(wide[p + c]) * 65535 + a / 2) / a);
        image.rgba[p + c] = static_cast<uint8_t>((v * 255 + 32767) / 65535);
      }
      image.rgba[p + 3] = static_cast<uint8_t>((a * 255 + 32767) / 65535);
    }
  }
  return true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int first_warning = -1;  // libjpeg's code of the first warning
  char warning[JMSG_LENGTH_MAX];
  jpeg_progress_mgr progress;
};

void jpeg_fail(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// libjpeg's warnings (a cut file, damaged data) are kept to be told in the
// tool's own words, never printed by the library.
void jpeg_message(j_common_ptr info, int level) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  if (level >= 0) return;  // trace messages
  ++e->mgr.num_warnings;
  if (e->first_warning < 0) {
    e->first_warning = e->mgr.msg_code;
    (*info->err->format_message)(info, e->warning);
  }
}

void jpeg_scan_limit(j_common_ptr info) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->is_decompressor && d->input_scan_number > MAX_JPEG_SCANS) {
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(e->message, sizeof e->message, "more than %d scans", MAX_JPEG_SCANS);
    std::longjmp(e->jump, 1);
  }
}

bool read_jpeg(const std::string& path, const std::vector<uint8_t>& bytes, RgbaImage& image,
               std::string& error) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  err.message[0] = 0;
  err.warning[0] = 0;
  err.progress = jpeg_progress_mgr{};
  err.progress.progress_monitor = jpeg_scan_limit;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    error = path + ": the JPEG cannot be read (" + err.message +
            "): save it again from the original, or as PNG";
    jpeg_destroy_decompress(&info);
    image.rgba.clear();
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = MAX_JPEG_MEMORY;
  info.progress = &err.progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The size is known from the header: nothing is decoded for a picture too large.
  if (!size_ok(info.image_width, info.image_height, path, error)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    error = path + ": a CMYK JPEG (made for print): save it as an RGB JPEG or a PNG first";
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.form = info.jpeg_color_space == JCS_GRAYSCALE ? "JPEG, greyscale" : "JPEG, colour";
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (!size_ok(info.output_width, info.output_height, path, error) || info.output_components != 3) {
    if (error.empty()) error = path + ": a JPEG whose colours cannot be read: save it as PNG first";
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgba.assign(size_t(image.width) * image.height * 4, 255);
  row.resize(size_t(image.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* out = &image.rgba[size_t(y) * image.width * 4];
    for (int x = 0; x < image.width; ++x) std::memcpy(out + 4 * x, &row[3 * size_t(x)], 3);
  }
  const bool cut = err.first_warning == JWRN_JPEG_EOF;
  if (!cut) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (cut) {
    error =
        path +
        ": the JPEG is cut short: its data end before the picture does, so its lower part would be "
        "grey. Copy or download the file again, or save it again from the original";
    image.rgba.clear();
    return false;
  }
  if (err.first_warning >= 0)
    image.warnings.push_back(
        path + ": the JPEG has damaged data (" + std::to_string(err.mgr.num_warnings) +
        (err.mgr.num_warnings == 1 ? " place" : " places") + "; libjpeg: " + err.warning +
        "): look at the preview, and save it again from the original if it shows");
  return true;
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// One channel of a bit-field pixel scaled to 8 bits.
uint8_t field(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 255;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  const uint32_t max = mask >> shift;
  return static_cast<uint8_t>(uint64_t((pixel & mask) >> shift) * 255 / max);
}

struct Bmp {
  const std::vector<uint8_t>& b;
  const std::string& path;
  std::string& error;
  bool fail(const std::string& what) {
    error = path + ": " + what;
    if (what.find("save it") == std::string::npos && what.find("use that") == std::string::npos)
      error += ": the BMP is damaged or cut short; save it again from the original, or as PNG";
    return false;
  }
};

bool read_bmp(const std::string& path, const std::vector<uint8_t>& b, RgbaImage& image,
              std::string& error) {
  Bmp f{b, path, error};
  if (b.size() < 26) return f.fail("too short for a BMP");
  const uint32_t data_at = le(b, 10, 4);
  const uint32_t header = le(b, 14, 4);
  long w, h;
  int bpp;
  uint32_t compression = 0, used = 0;
  size_t entry_size = 4;
  if (header == 12) {  // OS/2 1.x core header
    w = static_cast<int16_t>(le(b, 18, 2));
    h = static_cast<int16_t>(le(b, 20, 2));
    bpp = static_cast<int>(le(b, 24, 2));
    entry_size = 3;
  } else if (header >= 40 && header <= 124) {
    if (b.size() < 14 + size_t(header)) return f.fail("its header is cut short");
    w = static_cast<int32_t>(le(b, 18, 4));
    h = static_cast<int32_t>(le(b, 22, 4));
    bpp = static_cast<int>(le(b, 28, 2));
    compression = le(b, 30, 4);
    used = le(b, 46, 4);
  } else {
    return f.fail("a BMP with an unknown header of " + std::to_string(header) +
                  " bytes: save it as PNG first");
  }
  const bool top_down = h < 0;
  if (top_down) h = -h;
  if (!size_ok(w, h, path, error)) return false;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 || compression == 6) {
    const size_t at = 54;  // inside a V2+ header, or right after a 40-byte one
    const int n = compression == 6 ? 4 : 3;
    if (b.size() < at + 4 * size_t(n)) return f.fail("its colour masks are cut short");
    for (int i = 0; i < n; ++i) masks[i] = le(b, at + 4 * size_t(i), 4);
    if (header >= 56) masks[3] = le(b, 66, 4);
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  const bool rle = compression == 1 || compression == 2;
  if (compression == 4 || compression == 5)
    return f.fail("a BMP holding a JPEG or PNG inside: use that picture itself");
  if (compression > 6 || (compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) ||
      ((compression == 3 || compression == 6) && bpp != 16 && bpp != 32))
    return f.fail("a BMP compression (" + std::to_string(compression) + ") with " +
                  std::to_string(bpp) +
                  " bits per pixel that cannot be read: save it as PNG first");
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return f.fail("a BMP of " + std::to_string(bpp) +
                  " bits per pixel cannot be read: save it as PNG first");
  // The palette follows the header (and the masks of a 40-byte one).
  std::vector<uint8_t> pal;
  if (bpp <= 8) {
    const uint32_t count = used ? used : (1u << bpp);
    if (count > 256) return f.fail("its palette claims " + std::to_string(count) + " colours");
    size_t at = 14 + header + (header == 40 && compression == 3 ? 12 : 0);
    if (b.size() < at + count * entry_size) return f.fail("its palette is cut short");
    pal.assign(256 * 3, 0);
    for (uint32_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) pal[i * 3 + c] = b[at + i * entry_size + (2 - c)];
  }
  if (data_at >= b.size()) return f.fail("its pixel data are missing");
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.rgba.assign(size_t(w) * h * 4, 0);
  image.form = "BMP, " + std::to_string(bpp) + " bits per pixel, " + std::to_string(header) +
               "-byte header" + (rle ? ", RLE-compressed" : "");
  auto put_index = [&](long x, long row, unsigned index) {
    if (x < 0 || x >= w || row < 0 || row >= h) return;
    const long y = top_down ? row : h - 1 - row;
    uint8_t* p = &image.rgba[(size_t(y) * w + x) * 4];
    std::memcpy(p, &pal[(index & 255) * 3], 3);
    p[3] = 255;
  };
  if (rle) {
    // Pixels that the runs skip stay transparent black, as viewers show them.
    // Reading stops where the picture is complete. Every operation a writer
    // makes places a pixel, ends a row or moves on, so more operations than
    // that are damage, refused before their count can outgrow the picture.
    size_t at = data_at;
    long x = 0, row = 0;
    long operations = 0;
    const long most_operations = 2 * (w * h + h) + 16;
    const auto complete = [&] { return row >= h || (row == h - 1 && x >= w); };
    while (!complete()) {
      if (at + 1 >= b.size()) return f.fail("its RLE data are cut short");
      if (++operations > most_operations)
        return f.fail("its RLE data hold far more runs than its " + std::to_string(w) + " x " +
                      std::to_string(h) + " pixels need: the file is damaged");
      const unsigned n = b[at], v = b[at + 1];
      at += 2;
      if (n > 0) {
        const long end = std::min(w, x + long(n));
        for (long i = 0; x + i < end; ++i)
          put_index(x + i, row, bpp == 8 ? v : (i % 2 ? v & 15 : v >> 4));
        x += n;
      } else if (v == 0) {
        x = 0, ++row;
      } else if (v == 1) {
        break;  // the end of the picture
      } else if (v == 2) {
        if (at + 1 >= b.size()) return f.fail("its RLE data are cut short");
        x += b[at], row += b[at + 1];
        at += 2;
      } else {
        const size_t bytes = bpp == 8 ? v : (v + 1) / 2;
        if (at + bytes > b.size()) return f.fail("its RLE data are cut short");
        const long end = std::min(w, x + long(v));
        for (long i = 0; x + i < end; ++i)
          put_index(x + i, row,
                    bpp == 8 ? b[at + size_t(i)]
                             : (i % 2 ? b[at + size_t(i) / 2] & 15 : b[at + size_t(i) / 2] >> 4));
        x += v;
        at += (bytes + 1) & ~size_t(1);
      }
    }
    return true;
  }
  const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
  if (b.size() < data_at + stride * size_t(h)) return f.fail("its pixel data are cut short");
  for (long row = 0; row < h; ++row) {
    const size_t base = data_at + stride * size_t(row);
    for (long x = 0; x < w; ++x) {
      if (bpp <= 8) {
        const size_t bit = size_t(x) * bpp;
        const unsigned index = (b[base + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        put_index(x, row, index);
        continue;
      }
      const long y = top_down ? row : h - 1 - row;
      uint8_t* p = &image.rgba[(size_t(y) * w + x) * 4];
      if (bpp == 24) {
        const size_t at = base + 3 * size_t(x);
        p[0] = b[at + 2], p[1] = b[at + 1], p[2] = b[at], p[3] = 255;
      } else {
        const uint32_t px = le(b, base + size_t(x) * (bpp / 8), bpp / 8);
        for (int c = 0; c < 3; ++c) p[c] = field(px, masks[c]);
        p[3] = masks[3] ? field(px, masks[3]) : 255;
      }
    }
  }
  return true;
}

}  // namespace

bool read_image(const std::string& path, RgbaImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_input(path, MAX_PICTURE_BYTES, "picture", bytes, error)) return false;
  return read_image_bytes(printable(path), bytes, image, error);
}

bool read_image_bytes(const std::string& path, const std::vector<uint8_t>& bytes, RgbaImage& image,
                      std::string& error, long max_pixels) {
  image = RgbaImage{};
  pixel_limit = std::min(max_pixels, MAX_PICTURE_PIXELS);
  static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_sig, 8) == 0)
    return read_png(path, bytes, image, error);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return read_jpeg(path, bytes, image, error);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
    return read_bmp(path, bytes, image, error);
  error = path + ": not a PNG, JPEG or BMP picture (save it as PNG first)";
  return false;
}
