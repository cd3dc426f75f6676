// Writing palette BMP files.
#include "bmp_file.h"

#include <cstddef>

namespace {

void put16(std::vector<uint8_t>& o, unsigned v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xffff);
  put16(o, v >> 16);
}

}  // namespace

std::vector<uint8_t> encode_palette_bmp(int width, int height, int bits,
                                        const std::vector<BmpColour>& palette,
                                        const std::vector<uint8_t>& index) {
  const uint32_t row_bytes = (uint32_t(width) * bits + 31) / 32 * 4;
  const uint32_t image = row_bytes * uint32_t(height);
  const uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  std::vector<uint8_t> o;
  o.reserve(offset + image);
  o.push_back('B');
  o.push_back('M');
  put32(o, offset + image);
  put32(o, 0);
  put32(o, offset);
  put32(o, 40);
  put32(o, uint32_t(width));
  put32(o, uint32_t(height));  // positive: rows bottom-up
  put16(o, 1);
  put16(o, unsigned(bits));
  put32(o, 0);
  put32(o, image);
  put32(o, 2835);
  put32(o, 2835);
  put32(o, uint32_t(palette.size()));
  put32(o, 0);
  for (const BmpColour& c : palette) {
    o.push_back(c.b);
    o.push_back(c.g);
    o.push_back(c.r);
    o.push_back(0);
  }
  const int per_byte = 8 / bits;
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(row_bytes, 0);
    const uint8_t* line = &index[size_t(y) * width];
    for (int x = 0; x < width; ++x) {
      const int shift = bits * (per_byte - 1 - x % per_byte);  // leftmost pixel in the high bits
      row[size_t(x / per_byte)] |= uint8_t(line[x] << shift);
    }
    o.insert(o.end(), row.begin(), row.end());
  }
  return o;
}
