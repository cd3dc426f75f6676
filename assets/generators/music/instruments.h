// The module's instruments: every sample is synthesised here, from whole
// cycles for the tuned ones, with an own integer noise generator, so each run
// gives the same waves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Sample {
  std::string name;
  std::vector<double> wave;  // -1..1
  bool loop = false;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t c2spd = 8363;
  int volume = 64;
  bool bits16 = false;  // for tails that fade far down, where 8 bits step audibly
};

// Instrument numbers as used in the patterns (1-based, as in the file).
enum Ins {
  KICK = 1,
  SNARE,
  HAT,
  OPENHAT,
  CRASH,
  BASS,
  LEAD,
  PAD,
  PLUCK,
  BELL,
  CHIP,
  RISER,
  LEAD_HI,
  BELL_HI,
  INS_COUNT = BELL_HI
};

// Default volume of each instrument, for notes that set none.
const int kInsVolume[INS_COUNT] = {64, 52, 34, 34, 40, 48, 40, 20, 30, 36, 20, 30, 40, 36};

// All instruments, in the order of Ins.
std::vector<Sample> make_instruments();
