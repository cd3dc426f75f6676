// intro-media's picture readers (PNG, JPEG, BMP) on bytes from memory, at
// the tool's own pixel limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  RgbaImage image;
  std::string error;
  if (read_image_bytes("input", bytes, image, error)) {
    // A picture read is whole: every pixel is there.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
      __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
