// The handheld's worst mixing frame for a tune, from the voices it plays at
// once, by the costs that the ARM920T cycle model measured on the handheld
// build (see handheld_load.cpp), against the mark the handheld's tests hold
// the intro's own song to.
#pragma once

#include <string>

struct MODULE;

// Voices of `module` that libmikmod is playing now.
int voices_playing(const MODULE* module);

struct HandheldLoad {
  // Shares of a frame's 3,333,333 cycles at the model's calibrated setting.
  double first_frame = 0;      // the first update fills both empty fragments
  double worst_frame = 0;      // later: one fragment a mixing frame, at the most voices
  int voices_within_mark = 0;  // the most voices a frame stays within the mark with
  bool over_mark = false;
};

constexpr double HANDHELD_MARK_PERCENT = 85;

HandheldLoad estimate_handheld_load(int start_voices, int most_voices);
// One line for the report.
std::string describe_handheld_load(const HandheldLoad& load, int start_voices, int most_voices,
                                   double most_voices_seconds);
// What to do when a frame would go over the mark; empty otherwise.
std::string handheld_load_warning(const HandheldLoad& load, int start_voices, int most_voices);
