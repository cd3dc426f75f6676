// music_measure: plays a module through libmikmod's software mixer with the
// intro's settings into memory and takes the figures a listener would judge
// it by (length to the loop, levels over time, peak, bass share, aliasing,
// clicks). Used by gen_music to check what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const int kMixRate = 22100;  // the intro's mixing rate

struct Render {
  std::vector<int16_t> frames;      // interleaved left, right
  double loop_at = -1;              // seconds at which the song first jumps back, -1 if never
  int loop_to = -1;                 // order position it jumps back to
  std::vector<double> order_start;  // seconds at which each order position is first reached
  bool ended = false;               // the player stopped by itself
  struct Row {
    int pos, row;  // order position and row
    size_t frame;  // first frame the row sounds in
  };
  std::vector<Row> rows;  // every row as played, in playing order
  // The rate (Hz) each channel's voice plays its sample at as each row
  // starts, `channels` to a row in the order of `rows`: what the player's
  // periods made of the notes.
  std::vector<uint32_t> rates;
  int channels = 0;
  size_t count() const { return frames.size() / 2; }
};

// Plays `module` for at most `seconds`, and no longer than `after_loop`
// seconds past its first jump back (when after_loop >= 0); solo >= 0 mutes
// every other channel. `interpolate` adds the mixer's interpolation, which
// the intro does not use.
bool render_module(const std::vector<uint8_t>& module, double seconds, double after_loop, int solo,
                   bool interpolate, Render& out, std::string& error);

// RMS level in dB below full scale of frames [from, from + n), both sides.
double rms_db(const Render& r, size_t from, size_t n);

// 3-second RMS levels, one per second, over [from_s, to_s).
std::vector<double> level_curve(const Render& r, double from_s, double to_s);

double percentile(std::vector<double> v, double p);

// Share of the mono signal's energy in a frequency band, over [from_s, to_s).
double band_share(const Render& r, double from_s, double to_s, double lo_hz, double hi_hz);
// Energy of the mono signal above `hz` in dB below full scale, over [from_s, to_s).
double energy_above_db(const Render& r, double from_s, double to_s, double hz);

// Level of the left side against the right, in dB.
double left_right_db(const Render& r);

// Times (seconds) where the sound stops dead: held at least `floor` loud
// for 12 ms (not already fading), then within a millisecond or two ten times
// quieter for the next 12 ms. A note that is cut instead of faded clicks there.
std::vector<double> cut_offs(const Render& r, int floor);

// Clicks: frames where the second difference of a side, |x[n+1] - 2 x[n] +
// x[n-1]|, is at least `ratio` times its RMS over the +-10 ms around (the
// click's own +-5 frames left out) and at least `floor`. A sample that stops dead, or starts with a
// jump, makes one. Times in seconds, over [from_s, to_s); several within 20 ms count once.
std::vector<double> clicks(const Render& r, double from_s, double to_s, double ratio = 10,
                           int floor = 400);

// Energy of the mono signal in [lo_hz, hi_hz), in dB, over [from_s, to_s).
double band_db(const Render& r, double from_s, double to_s, double lo_hz, double hi_hz);

// Level of the left side against the right, in dB, over [from_s, to_s).
double left_right_db(const Render& r, double from_s, double to_s);

// Share of a sample's energy that lies above the mixer's Nyquist frequency
// when it is played at `rate` samples a second, in dB: what the mixer, which
// does not filter, folds back into the band. The wave's first 8192 samples
// are looked at (for a looping sound, whole loops of it).
double folded_db(const std::vector<double>& wave, double rate);

// A held tone's energy split by where it lies: on its partials (within 3
// bins, 32 Hz, of fundamental * each of `multiples`, the fundamental fitted
// within +-`search_cents` of `hz` for the most energy on them) or off them:
// the side tones a mixer puts between. Over one 2048-frame Hann window of the
// mono signal from frame `from`; bins below 40 Hz are left out. Energies in
// the window's own units; both 0 past the end.
struct PartialSplit {
  double on = 0, off = 0;
};
PartialSplit split_partials(const Render& r, size_t from, double hz,
                            const std::vector<double>& multiples, double search_cents = 30);

// Steps: frames where a side leaves the line its last two samples set by
// at least `floor` (1036 is -30 dBFS) and by at least `ratio` times the most
// it does so anywhere in the 20 ms before and after (the step's own +-2
// frames left out): a bright waveform or noise bends that much all the time,
// a voice stopped dead by the next note on its channel does it once. A jump
// out of silence (the 20 ms before it below -50 dBFS) is an attack, not a
// step. Times in seconds, over [from_s, to_s); both sides' within 5 ms count once.
std::vector<double> steps(const Render& r, double from_s, double to_s, double ratio = 1.5,
                          int floor = 1036);
