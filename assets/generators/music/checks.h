// The module's checks: it is played through libmikmod's mixer as the intro
// plays it (22100 Hz, no interpolation), and each figure a listener would
// judge it by is held to its bound.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments.h"
#include "score.h"

// Prints the module's figures; false when one is out of bounds. With the
// song at hand, its own layout is checked too.
bool check_module(const std::vector<uint8_t>& file, const Song* song,
                  const std::vector<Sample>* samples);
