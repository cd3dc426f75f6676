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
  // A smaller search than the tool's keeps each input to seconds under the
  // sanitizers (a try costs ten times what it does in a plain build).
  options.render_budget = 2000;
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
