// What the mixer makes of the notes a voice holds: the side tones it puts
// between a voice's partials, and how far apart in pitch two voices sound
// when they play the same pitch class together. gen_music prints them beside
// its checks, and holds the bells against the pads to 3 cents.
//
// No step through a sample is a whole number in libmikmod's S3M player: the
// nearest period to one sample a frame (648) steps 2047/2048, so a note held
// longer than 2048 frames slips a sample every 93 ms even on a sample of its
// own pitch class, and puts side tones 10.8 Hz apart around each partial; on
// one sample for all notes they sit wherever the step's fraction puts them.
#pragma once

#include <string>
#include <vector>

#include "instruments.h"
#include "music_measure.h"
#include "score.h"

// Share of a voice's held notes' energy off its partials, in dB, over the
// first pass of channel `ch` rendered alone, as `solo` has it (its rows
// timed as played): one entry per instrument (base_ins), -200 where it holds
// no note there. `on` and `off` are added to, so that a voice's notes on
// several channels count together.
void add_partial_split(const Render& solo, const Song& song, const std::vector<Sample>& samples,
                       int ch, double body_end, std::vector<PartialSplit>& per_ins);

struct Unison {
  int a_ins = 0, b_ins = 0;    // base instruments of the two voices
  int a_note = 0, b_note = 0;  // and their notes
  double cents = 0;            // the first against the second
  double seconds = 0;          // where
};

// Every pair of channels that sound the same pitch class on a row on which
// one of them strikes it (each settled: a glide arrived), with how far apart
// in pitch libmikmod plays them, over the first pass of `mix`.
std::vector<Unison> unisons(const Render& mix, const Song& song, const std::vector<Sample>& samples,
                            double body_end);

// Whether an instrument is a bell, or a pad voice.
bool is_bell(int ins);
bool is_pad(int ins);
