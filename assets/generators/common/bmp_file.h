// Palette BMP files as the intro reads them: uncompressed, rows bottom-up,
// the 40-byte info header. Written by the media generators and intro-media.
#pragma once

#include <cstdint>
#include <vector>

struct BmpColour {
  uint8_t r, g, b;
};

// `index` holds width x height palette indices, top row first; `bits` is 4
// or 8. Every palette entry given is written and counted as used.
std::vector<uint8_t> encode_palette_bmp(int width, int height, int bits,
                                        const std::vector<BmpColour>& palette,
                                        const std::vector<uint8_t>& index);
