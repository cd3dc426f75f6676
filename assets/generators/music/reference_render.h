// An interpolating render of a module, for comparison only: libopenmpt's
// mixer with its windowed-sinc resampler, at the intro's rate. What the
// intro's mixer (nearest sample, no filter) adds above it is aliasing and
// images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music_measure.h"

// Plays `module` from its start for at most `seconds`, up to its first jump
// back; solo >= 0 mutes every other channel. Only `frames` and `rows` of `out`
// are set.
bool render_reference(const std::vector<uint8_t>& module, double seconds, int solo, Render& out,
                      std::string& error);
