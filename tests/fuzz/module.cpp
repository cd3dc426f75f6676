// The module check (libmikmod plays it as the intro would) on any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  MusicReport report;
  if (!check_music(bytes, report) && report.problems.empty()) __builtin_trap();
  return 0;
}
