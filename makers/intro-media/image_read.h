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
  std::vector<uint8_t> rgba;  // rows of width * 4 bytes, top row first
  std::string form;           // what the file was, for the report
};

// Picks the reader by the file's first bytes, not its name.
bool read_image(const std::string& path, RgbaImage& image, std::string& error);
