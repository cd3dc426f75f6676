// The module's instruments: every sample is synthesised here, from whole
// cycles for the tuned ones, with an own integer noise generator, so each run
// gives the same waves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Sample {
  std::string name;
  std::vector<double> wave;  // -1..1
  bool loop = false;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t c2spd = 8363;  // the rate of C-4 as written in the file
  // The rate at which the sample sounds C-4 in tune, where c2spd differs from
  // it (0: it does not). The player plays a note through a whole period of
  // c2spd, so c2spd is chosen to land each note's period, and with it the
  // mixer's step, where the sample plays in tune and errs least.
  double in_tune_c2spd = 0;
  int volume = 64;
  bool bits16 = false;  // for tails that fade far down, where 8 bits step audibly
  int base = 0;         // the instrument of which it plays one pitch class (0: none)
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
  PAD_CENTRE,  // PAD is the left voice: each voice's sample is tuned to its own notes
  PAD_RIGHT,
  BELL_LOW,  // the bell doubling the lead an octave down: finer cycles, a shorter ring
  INS_COUNT = BELL_LOW
};

// The most a sample may hold, as trackers have it.
const size_t kMostSampleBytes = 64000;

// Default volume of each instrument, for notes that set none.
const int kInsVolume[INS_COUNT] = {64, 52, 34, 34, 40, 48, 40, 20, 30,
                                   36, 20, 30, 40, 36, 20, 20, 36};

// All instruments, in the order of Ins.
std::vector<Sample> make_instruments();

// The instrument a sample plays: its own number, or the one it plays a
// pitch class of.
inline int base_ins(const std::vector<Sample>& samples, int ins) {
  return ins > 0 && ins <= static_cast<int>(samples.size()) && samples[ins - 1].base
             ? samples[ins - 1].base
             : ins;
}

// Whether each note of `ins` is struck on a sample of its own pitch class
// (the pluck: struck one by one, never glided).
bool struck_by_pitch_class(int ins);

// The player's period on which the lowest note of a pitch class plays: 648, one sample a frame
// (8363 * 1712 / 648 = 22,094 Hz, within a 2048th of the mixer's 22,100); each octave up halves it,
// and the step doubles, so the mixer's nearest sample lands where the waveform was computed. One
// sample a frame keeps the samples, and the module's loading at start-up, shortest.
const int kPitchClassPeriod = 648;

// The pluck's sample for the notes of `lowest`'s pitch class, `lowest`
// played at `rate` Hz, written with `c2spd`.
Sample make_for_pitch_class(int lowest, double rate, uint32_t c2spd);

// The rate at which a sample sounds C-4 in tune.
inline double in_tune_c2spd(const Sample& s) {
  return s.in_tune_c2spd > 0 ? s.in_tune_c2spd : s.c2spd;
}
