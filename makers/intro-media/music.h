// The music subcommand: a module checked and described as the intro will
// play it (libmikmod, the intro's mixer settings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MusicReport {
  std::string form;        // "S3M", or what the file is instead
  std::string title;
  int enabled_channels = 0;
  int instruments = 0, patterns = 0, orders = 0;
  double first_pass_seconds = 0;  // once through the order list, backward jumps ignored
  bool loops = false;             // as the intro plays it, it jumps back and plays on
  bool hit_limit = false;         // still playing at the time limit
  double peak_dbfs = -200, rms_dbfs = -200;
  long clipped_samples = 0;
  std::vector<std::string> problems;  // refusals
  std::vector<std::string> warnings;  // it plays, but ...
};

// Reads and plays the module into a temporary folder of its own, removed
// before returning. False when the intro could not play it (`problems`).
bool check_music(const std::vector<uint8_t>& bytes, MusicReport& report);

// One pass of the message in seconds: 823 characters of 20 frames at 60 a second.
double message_pass_seconds();
