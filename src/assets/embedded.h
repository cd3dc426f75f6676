// The media compiled into the program: the module, the two pictures and the
// scroll message. The arrays are generated at build time from assets/.
#pragma once

#include <cstddef>

struct EmbeddedBlob {
  const unsigned char* bytes;
  std::size_t size;
};

struct EmbeddedAssets {
  EmbeddedBlob music;       // S3M module
  EmbeddedBlob background;  // 320 x 240, 8-bit BMP
  EmbeddedBlob font;        // 1180 x 20, 4-bit BMP: 59 cells for codes 32..90
  EmbeddedBlob message;     // 823 characters, codes 32..90, not terminated
};

extern const EmbeddedAssets EMBEDDED_ASSETS;

constexpr int MESSAGE_LENGTH = 823;
