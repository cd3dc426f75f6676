// Gives each struck pitch class of the pluck a sample of its own
// (make_for_pitch_class), on which the mixer's step is a whole number.
#pragma once

#include <string>
#include <vector>

#include "instruments.h"
#include "score.h"

// Appends the samples to `samples` and sets each such note's instrument to
// its pitch class's. False, with why, when a class spans too many octaves.
bool by_pitch_class(Song& song, std::vector<Sample>& samples, std::string& error);
