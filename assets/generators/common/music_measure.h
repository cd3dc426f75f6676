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
