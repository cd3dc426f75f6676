// The intro's frame rate: the pacer's grid, and the clock that every length
// counted in frames (a message pass, a capture, a benchmark) is read on.
#pragma once

constexpr int FRAME_RATE = 60;
