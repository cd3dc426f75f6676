// Writes the score and the instruments as a Scream Tracker 3 module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instruments.h"
#include "score.h"

// One pattern in the file's packed form.
std::vector<uint8_t> pack_pattern(const Pattern& p);

// S3M keeps 16 bits of a sample's rate at C-4 (other trackers read no
// more): a sample tuned faster is written an octave or more lower and its
// notes as many octaves higher, which sounds the same. False, with why, when
// a note would go above B-7 or a channel's glide would meet two tunings.
bool fit_rates(Song& song, std::vector<Sample>& samples, std::string& error);

std::vector<uint8_t> write_s3m(const Song& song, const std::vector<Sample>& samples);
