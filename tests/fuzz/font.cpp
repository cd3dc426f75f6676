// The font strip's rasteriser (FreeType) on a font file from memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  FontStripOptions options;
  options.weight64 = size > 0 ? data[0] % 129 : 64;
  // A quarter of the tool's search: every real font tried fits in fewer
  // tries (DejaVu Serif 8,582, Sans Bold 45,976, Liberation Mono 92,008),
  // so the same paths are taken, and a font that never fits is refused as
  // in the tool, in a time the sanitizers (ten times slower) allow.
  options.render_budget = 100000;
  FontStripResult result;
  std::string error;
  if (render_font_strip_data(bytes, "input", options, result, error)) {
    if (result.bmp.size() != 11958) __builtin_trap();
    if (result.renders > options.render_budget + 64) __builtin_trap();  // the search stays bounded
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
