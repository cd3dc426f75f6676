// intro-media's option parser on any argument list: the input is split at
// NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  MediaOptions options;
  std::string error;
  if (!parse_media_options(args, options, error)) {
    if (error.empty()) __builtin_trap();
    for (char c : error)  // what was typed is quoted as a person reads it
      if (static_cast<unsigned char>(c) < 32 || c == 0x7F) __builtin_trap();
    return 0;
  }
  if (options.help) return 0;
  // What is accepted lies within the ranges the help gives.
  const PictureOptions& p = options.picture;
  if (p.dither < 0 || p.dither > 1) __builtin_trap();
  if (p.fit == FitMode::Crop &&
      (p.crop_x < 0 || p.crop_y < 0 || p.crop_w < 1 || p.crop_h < 1 || p.crop_x > 65535 ||
       p.crop_y > 65535 || p.crop_w > 65535 || p.crop_h > 65535))
    __builtin_trap();
  if (options.font.weight64 < 0 || options.font.weight64 > 128) __builtin_trap();
  if (options.music.volume && !(options.music.volume_db >= -60 && options.music.volume_db <= 60))
    __builtin_trap();
  if (options.music.loop_order < -1 || options.music.loop_order > 255) __builtin_trap();
  if (options.input.empty() || options.out.empty()) __builtin_trap();
  return 0;
}
