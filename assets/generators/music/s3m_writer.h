// Writes the score and the instruments as a Scream Tracker 3 module.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments.h"
#include "score.h"

// One pattern in the file's packed form.
std::vector<uint8_t> pack_pattern(const Pattern& p);

std::vector<uint8_t> write_s3m(const Song& song, const std::vector<Sample>& samples);
