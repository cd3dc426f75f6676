// The TV-output probe: what the handheld's display controller is showing.
// probe_tv_out() is platform code (platform.h; handheld: the registers;
// desktop: a build-time stand-in; browser: the page address); the decoding
// of the two registers is shared.
#pragma once

#include <cstdint>

#include "display/layouts.h"
#include "platform.h"

// Byte offsets of the two registers inside the controller's 64 KiB window.
constexpr uint32_t TV_CONTROL_REGISTER = 0x2800;  // bit 8: TV output on
constexpr uint32_t TV_LINES_REGISTER = 0x2818;    // display lines minus one
constexpr uint16_t TV_OUTPUT_BIT = 0x0100;

TvOutMode decode_tv_registers(uint16_t control, uint16_t lines_minus_one);

// Reads the two registers from a mapped register window and decodes them.
TvOutMode read_tv_registers(const volatile uint16_t* window);
