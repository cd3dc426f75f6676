// A 16-bit pixel's channel as 8 bits, the way every picture made from the
// display shows it (the browser's canvas, the capture tool's files).
#pragma once

#include <SDL.h>

#include <cstdint>

// The channel's bits repeated below themselves, so that full intensity stays
// full (31 -> 255, 63 -> 255).
inline uint8_t widen_channel(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss) {
  const int bits = 8 - loss;
  if (bits <= 0) return 0;
  const uint32_t value = (pixel & mask) >> shift;
  uint32_t out = value << loss;
  for (int filled = bits; filled < 8; filled += bits) out |= out >> bits;
  return static_cast<uint8_t>(out);
}
