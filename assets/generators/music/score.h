// The score: the patterns of the piece and the order they play in. The
// piece is in A minor, speed 6 / tempo 128 (four rows to a beat, one
// pattern = four bars = 7.5 s). It lasts longer than one pass of the scroll
// message, lifts its last chorus a whole tone, and then jumps back to its
// first chorus, so the intro is never silent.
#pragma once

#include <vector>

#include "instruments.h"

const int kRows = 64;
const int kChannels = 13;
const int kNoNote = 255;
const int kCut = 254;

enum Chan {
  CH_KICK,
  CH_SNARE,
  CH_HAT,
  CH_BASS,
  CH_LEAD,
  CH_ECHO,
  CH_PAD1,
  CH_PAD2,
  CH_PAD3,
  CH_ARP,
  CH_ARP2,
  CH_FX,
  CH_ARP_B
};

// Stereo position per channel, 0 (left) .. 15 (right); the player's centre
// is 8, where kick, snare, bass and lead sit.
constexpr int kPan[kChannels] = {8, 8, 10, 8, 8, 11, 3, 8, 13, 5, 11, 8, 5};

struct Cell {
  int note = kNoNote;  // semitones from C-0, or kCut
  int ins = 0;
  int vol = -1;
  char cmd = 0;  // effect letter, 0 = none
  int info = 0;
  bool release = false;  // the fade and cut after a note, which a later note replaces
};

struct Pattern {
  Cell cell[kRows][kChannels];
};

// Whether a cell strikes a note: not a glide's target, a cut or nothing.
inline bool strikes(const Cell& c) { return c.note != kNoNote && c.note != kCut && c.cmd != 'G'; }

struct Song {
  std::vector<Pattern> patterns;
  std::vector<int> order;
  int loop_to = 0;  // order position the last pattern jumps back to
};

// The whole piece.
Song compose();
