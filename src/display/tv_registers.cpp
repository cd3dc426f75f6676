// Decoding of the display controller's TV-output registers.
#include "display/tv_probe.h"

TvOutMode decode_tv_registers(uint16_t control, uint16_t lines_minus_one) {
  if ((control & TV_OUTPUT_BIT) == 0) return TvOutMode::Off;
  for (const TvLayout& layout : TV_LAYOUTS)
    if (layout.tv_lines != 0 && lines_minus_one == layout.tv_lines - 1) return layout.mode;
  return TvOutMode::OnOther;
}

TvOutMode read_tv_registers(const volatile uint16_t* window) {
  const uint16_t control = window[TV_CONTROL_REGISTER / 2];
  if ((control & TV_OUTPUT_BIT) == 0) return TvOutMode::Off;
  return decode_tv_registers(control, window[TV_LINES_REGISTER / 2]);
}
