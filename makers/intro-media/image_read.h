// Reading a maker's picture: PNG (libpng), JPEG (libjpeg) or Windows BMP of
// any common depth, header version and compression (RLE included), into
// 8-bit RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;          // rows of width * 4 bytes, top row first
  std::string form;                   // what the file was, for the report
  std::vector<std::string> warnings;  // read, but the file is not quite whole
};

// The largest picture the readers take: the scaler keeps a float copy of
// it (12 bytes a pixel), so 40 million pixels stay under half a gigabyte.
constexpr long MAX_PICTURE_PIXELS = 40L * 1000 * 1000;
constexpr long MAX_PICTURE_SIDE = 65535;

// Picks the reader by the file's first bytes, not its name; at most
// MAX_PICTURE_BYTES of file.
bool read_image(const std::string& path, RgbaImage& image, std::string& error);
// The same on bytes in memory; `name` is the file's for the messages.
// A picture of more than `max_pixels` is refused before it is decoded.
bool read_image_bytes(const std::string& name, const std::vector<uint8_t>& bytes, RgbaImage& image,
                      std::string& error, long max_pixels = MAX_PICTURE_PIXELS);
