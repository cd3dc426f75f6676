#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
const double kC4 = 261.6256;  // Hz of note C-4; tuned samples use c2spd = kC4 * cycle length
const int kDrumRate = 22100;  // drums play at C-4, one sample per output frame of the intro

// ------------------------------------------------------------------ noise

struct Rng {
  uint32_t state;
};

// xorshift32, mapped to [-1, 1)
double noise(Rng& r) {
  r.state ^= r.state << 13;
  r.state ^= r.state >> 17;
  r.state ^= r.state << 5;
  return static_cast<double>(r.state >> 8) * (2.0 / 16777216.0) - 1.0;
}

// ------------------------------------------------------------------ filters

// Topology-preserving state-variable filter: stable at any cutoff, so the
// sweeps below may go close to Nyquist.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double low = 0, band = 0, high = 0;
};

void svf_run(Svf& f, double in, double cutoff, double rate, double q) {
  double g = std::tan(kPi * std::min(cutoff, rate * 0.49) / rate);
  double k = 1.0 / q;
  double a1 = 1.0 / (1.0 + g * (g + k));
  double a2 = g * a1;
  double a3 = g * a2;
  double v3 = in - f.ic2;
  double v1 = a1 * f.ic1 + a2 * v3;
  double v2 = f.ic2 + a2 * f.ic1 + a3 * v3;
  f.ic1 = 2 * v1 - f.ic1;
  f.ic2 = 2 * v2 - f.ic2;
  f.low = v2;
  f.band = v1;
  f.high = in - k * v1 - v2;
}

// Falls from 1 at t = 0 to exactly 0 at t = end, exponentially, so a sound
// built from it is truly static (loopable) after `end`.
double settle(double t, double tau, double end) {
  if (t >= end) return 0.0;
  double tail = std::exp(-end / tau);
  return (std::exp(-t / tau) - tail) / (1.0 - tail);
}

double smoothstep(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return x * x * (3 - 2 * x);
}

void normalise(std::vector<double>& w, double peak) {
  double m = 0;
  for (double v : w) m = std::max(m, std::fabs(v));
  if (m <= 0) return;
  for (double& v : w) v *= peak / m;
}

void fade_tail(std::vector<double>& w, size_t n) {
  n = std::min(n, w.size());
  for (size_t i = 0; i < n; ++i) w[w.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Fourth-order Butterworth high-pass (two biquads), run over a one-shot
// sample: what a handheld's speaker cannot play only costs headroom.
void high_pass(std::vector<double>& w, double hz, double rate) {
  const double qs[2] = {0.5411961, 1.3065630};
  for (double q : qs) {
    double k = std::tan(kPi * hz / rate);
    double norm = 1.0 / (1.0 + k / q + k * k);
    double b0 = norm, b1 = -2.0 * norm, b2 = norm;
    double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : w) {
      double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
}

// Gain of that high-pass at `hz`, for sounds built from their partials.
double high_pass_gain(double hz, double corner) {
  double r = corner / hz;
  return 1.0 / std::sqrt(1.0 + r * r * r * r * r * r * r * r);
}

// The corner of both: near 40 Hz, below the lowest bass note's fundamental.
const double kLowCut = 40.0;

// Six detuned square oscillators: the metallic core of hats and cymbals.
double metal(double t, double scale) {
  static const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double s = 0;
  for (double f : freqs) s += std::fmod(t * f * scale, 1.0) < 0.5 ? 1.0 : -1.0;
  return s / 6.0;
}

Sample make_kick() {
  Sample s;
  s.name = "kick";
  s.c2spd = kDrumRate;
  const double rate = kDrumRate;
  // over by the time a kick two rows later strikes its channel again
  size_t n = static_cast<size_t>(0.23 * rate);
  Rng rng{0x1234567u};
  Svf click;
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double f = 46.0 + 125.0 * std::exp(-t / 0.028);
    phase += f / rate;
    double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.19) * std::min(1.0, t / 0.0008);
    // the beater: dull and soft enough not to click in the quiet parts
    svf_run(click, noise(rng), 1200, rate, 0.7);
    double x = body + 0.8 * click.low * std::exp(-t / 0.005);
    // a millisecond's onset: a faster one is a click in the quiet parts
    s.wave.push_back(std::tanh(1.8 * x) * smoothstep(t / 0.001));
  }
  high_pass(s.wave, kLowCut, rate);
  fade_tail(s.wave, static_cast<size_t>(0.08 * rate));
  normalise(s.wave, 0.98);
  return s;
}

Sample make_snare() {
  Sample s;
  s.name = "snare";
  s.c2spd = kDrumRate;
  const double rate = kDrumRate;
  size_t n = static_cast<size_t>(0.30 * rate);
  Rng rng{0x2468aceu};
  Svf hp, lp;
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double bend = 1.0 + 0.5 * std::exp(-t / 0.01);
    p1 += 182.0 * bend / rate;
    p2 += 331.0 * bend / rate;
    double tone = (std::sin(2 * kPi * p1) + 0.6 * std::sin(2 * kPi * p2)) * std::exp(-t / 0.045);
    svf_run(hp, noise(rng), 1400, rate, 0.7);
    svf_run(lp, hp.high, 8500, rate, 0.7);
    double rattle = lp.low * (std::exp(-t / 0.085) + 0.8 * std::exp(-t / 0.012));
    double x = 0.55 * tone + 1.1 * rattle;
    s.wave.push_back(std::tanh(1.5 * x) * std::min(1.0, t / 0.0005));
  }
  fade_tail(s.wave, static_cast<size_t>(0.03 * rate));
  normalise(s.wave, 0.98);
  return s;
}

Sample make_hat(const char* name, double seconds, double decay, uint32_t seed) {
  Sample s;
  s.name = name;
  s.c2spd = kDrumRate;
  const double rate = kDrumRate;
  size_t n = static_cast<size_t>(seconds * rate);
  Rng rng{seed};
  Svf a, b;
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double x = 0.7 * metal(t, 1.9) + 0.6 * noise(rng);
    svf_run(a, x, 6800, rate, 0.8);
    svf_run(b, a.high, 7600, rate, 0.8);
    double env = std::exp(-t / decay) * std::min(1.0, t / 0.0004);
    s.wave.push_back(b.high * env);
  }
  fade_tail(s.wave, static_cast<size_t>(0.01 * rate));
  normalise(s.wave, 0.98);
  return s;
}

Sample make_crash() {
  Sample s;
  s.name = "crash";
  s.c2spd = kDrumRate;
  const double rate = kDrumRate;
  size_t n = static_cast<size_t>(1.9 * rate);
  Rng rng{0x51ed2701u};
  Svf a, b;
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double x = 0.5 * metal(t, 1.37) + 0.5 * metal(t, 2.71) + 0.9 * noise(rng);
    svf_run(a, x, 3800, rate, 0.7);
    svf_run(b, a.high, 10000, rate, 0.7);
    double env = (0.7 * std::exp(-t / 0.55) + 0.3 * std::exp(-t / 0.06)) * std::min(1.0, t / 0.001);
    s.wave.push_back(b.low * env);
  }
  fade_tail(s.wave, static_cast<size_t>(0.4 * rate));
  normalise(s.wave, 0.98);
  return s;
}

// One bar of rising filtered noise, for the build-ups.
Sample make_riser() {
  Sample s;
  s.name = "riser";
  s.c2spd = kDrumRate;
  const double rate = kDrumRate;
  size_t n = static_cast<size_t>(1.84 * rate);
  Rng rng{0x0badf00du};
  Svf f;
  for (size_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) / n;
    double cutoff = 300.0 * std::pow(7200.0 / 300.0, x);
    svf_run(f, noise(rng), cutoff, rate, 3.0);
    s.wave.push_back(f.band * std::pow(x, 1.6));
  }
  fade_tail(s.wave, static_cast<size_t>(0.06 * rate));
  normalise(s.wave, 0.98);
  return s;
}

// Tuned sounds are built from whole cycles of `period` samples. The playback
// rate at which a note sounds right is period * frequency, so c2spd (the rate
// of C-4) is simply kC4 * period.
uint32_t tuned_c2spd(double period) { return static_cast<uint32_t>(std::lround(kC4 * period)); }

// The player turns a note into a whole period, trunc(trunc(8363 * its table
// entry >> octave) / c2spd), plays it at 14,317,456 / period Hz, and the
// mixer steps through the sample by that rate / 22,100 in 2048ths, taking
// the nearest sample. A step near a whole number keeps that error beside the
// voice's own partials; a step between whole numbers spreads it over the
// band. For the voices below, cycle length and c2spd were searched together
// (all integer pairs, by search_tuning.py beside this file) so that every
// note the voice plays, struck or glided to, sounds within 10 cents (the
// cycle length centres them) and the error above 7 kHz, weighted by how
// long each note sounds, is least. c2spd then
// sits some cents below kC4 * period: other players, which take c2spd as it
// is, play the voice that much flat. `c2spd` 0: kC4 * period.
void tune(Sample& s, double period, uint32_t c2spd) {
  if (c2spd == 0) {
    s.c2spd = tuned_c2spd(period);
    return;
  }
  s.c2spd = c2spd;
  s.in_tune_c2spd = kC4 * period;
}

// Loop the last `len` samples; the caller guarantees the waveform repeats there.
void set_loop(Sample& s, size_t start, size_t len) {
  s.wave.resize(start + len);
  s.loop = true;
  s.loop_start = static_cast<uint32_t>(start);
  s.loop_end = static_cast<uint32_t>(start + len);
}

size_t round_up(size_t n, size_t m) { return (n + m - 1) / m * m; }

// Saw bass with a resonant filter sweep that tracks the key, then a steady
// tail that loops on one cycle. The tail keeps harmonics up to the sixth
// or so, which a small speaker still plays when the fundamental is gone.
// The mixer takes the nearest sample, and the finer the cycle, the less that
// error adds above the bass; 1014 samples a cycle, tuned as `tune` says,
// keep every note from E-2 to E-4 within 8 cents.
Sample make_bass() {
  const int period = 1014;
  const double rate = period * 110.0;  // times below are in seconds at A-2
  const double settle_s = 0.085;
  const double lowest = 61.74;  // B-1, the fifth below E-2
  const int harmonics = 30;     // below the mixing rate's Nyquist up to E-4
  Sample s;
  s.name = "bass";
  tune(s, period, 32980 << 3);
  s.bits16 = true;
  size_t start = round_up(static_cast<size_t>(settle_s * rate) + 1, period);
  size_t n = start + period;
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double cut = 5.5 + 5.0 * settle(t, 0.04, settle_s);
    // 8 ms at A-2, 2 ms two octaves up: struck out of silence, a faster
    // edge clicks
    double env = smoothstep(t / 0.008) * (0.6 + 0.4 * settle(t, 0.06, settle_s));
    double x = 0;
    for (int h = 1; h <= harmonics; ++h) {
      double r = h / cut;
      // a steep slope: the saw's edge stays round, no spike each cycle
      double a = 1.0 / h / (1.0 + r * r * r * r);
      a *= 1.0 + 0.9 * std::exp(-(h - cut) * (h - cut) / 2.0);
      if (h == 1) a *= 0.6;                      // the kick carries the weight below
      a *= high_pass_gain(h * lowest, kLowCut);  // as played on the lowest note
      x += a * std::sin(2 * kPi * h * static_cast<double>(i % period) / period);
    }
    s.wave.push_back(x * env);
  }
  normalise(s.wave, 0.98);
  set_loop(s, start, period);
  return s;
}

// Pulse lead whose width sweeps slowly (PWM); the sweep repeats exactly over
// the loop, which holds a whole number of cycles.
// `harmonics` is what the highest note it plays keeps below the mixer's band.
// `c2spd` 0: kC4 * period, else as `tune` says.
Sample make_lead(const char* name, int harmonics, int period, uint32_t c2spd = 0) {
  const int cycles = 256;
  const size_t loop_len = static_cast<size_t>(period) * cycles;
  const double rate = period * 440.0;
  Sample s;
  s.name = name;
  tune(s, period, c2spd);
  size_t attack = static_cast<size_t>(0.006 * rate);
  size_t start = round_up(attack, period);
  size_t n = start + loop_len;
  for (size_t i = 0; i < n; ++i) {
    double lfo = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i % loop_len) / loop_len);
    double width = 0.5 - 0.34 * lfo;
    double ph = static_cast<double>(i % period) / period;
    double x = 0;
    for (int h = 1; h <= harmonics; ++h) {
      double taper = h <= 6 ? 1.0 : std::cos((h - 6) * kPi / 10.0);
      x += 2.0 / (kPi * h) * std::sin(kPi * h * width) * taper * std::sin(2 * kPi * h * ph);
    }
    double env = smoothstep(static_cast<double>(i) / attack);
    s.wave.push_back(x * env);
  }
  normalise(s.wave, 0.98);
  set_loop(s, start, loop_len);
  return s;
}

// Three slightly detuned saws. Each partial has a whole number of cycles in
// the loop, so the chorus beating wraps around without a seam. Each pad
// voice glides through its own five notes on one sample for the whole song,
// so each has a sample tuned to them (`tune`), searched together with the
// bells that ring over them (see make_instruments). `loop_len` holds 32
// cycles, so a cycle (537-683 samples) need not be a whole number of
// samples; in the loop the outer
// voices' partial h is detuned by about h / 2 cycles: the beating of each
// partial as with a loop twice as long, but the fundamental's, which cannot
// beat slower than once a loop. 16-bit: 8 bits of quantisation noise fold
// back into the band whole, above the pads' own top.
Sample make_pad(const char* name, size_t loop_len, uint32_t c2spd) {
  const int cycles = 32;
  const double period = static_cast<double>(loop_len) / cycles;
  const double rate = period * 220.0;
  const int harmonics = 12;
  const double weight[3] = {0.8, 1.0, 0.8};
  // the level the song's balance was set with, whatever the partials' phases add up to
  const double loop_rms = 0.314;
  Sample s;
  s.name = name;
  tune(s, period, c2spd);
  s.bits16 = true;
  Rng rng{0x7addad5u};
  double phase[3][harmonics + 1];
  for (auto& row : phase)
    for (double& p : row) p = (noise(rng) + 1.0) * kPi;
  size_t attack = static_cast<size_t>(0.01 * rate);
  size_t n = attack + loop_len;
  for (size_t i = 0; i < n; ++i) {
    double pos = static_cast<double>(i % loop_len) / loop_len;
    double x = 0;
    for (int v = 0; v < 3; ++v)
      for (int h = 1; h <= harmonics; ++h) {
        double r = h / 3.5;
        double a = weight[v] / h / (1.0 + r * r * r);
        int spread = std::max(1, (h + 1) / 2);
        x += a * std::sin(2 * kPi * (h * cycles + (v - 1) * spread) * pos + phase[v][h]);
      }
    s.wave.push_back(x * smoothstep(static_cast<double>(i) / attack));
  }
  double e = 0;
  for (size_t i = attack; i < n; ++i) e += s.wave[i] * s.wave[i];
  double gain = loop_rms / std::sqrt(e / loop_len);
  for (double& v : s.wave) v *= gain;
  set_loop(s, attack, loop_len);
  return s;
}

// Two-operator FM; `ratio` is modulator/carrier, the index falls from
// index0 to index1. One-shot: the amplitude dies out within the sample.
// 16-bit: the tails fade to nothing.
struct Fm {
  const char* name;
  double ratio, index0, index1, index_tau, amp_tau, seconds;
  double attack;  // seconds
};
// the pluck plays F-3..B-4, the bell from E-4 up; the pluck dies away within
// two rows even at F-3, before its channel strikes again
const Fm kPluck = {"pluck", 1.0, 2.8, 0.35, 0.05, 0.05, 0.08, 0.002};
const Fm kBell = {"bell", 3.5, 2.4, 0.25, 0.45, 0.42, 0.75, 0.002};
// above E-5 the bell's sidebands would fold back: a gentler index
const Fm kBellHi = {"bell hi", 3.5, 0.7, 0.25, 0.45, 0.42, 0.75, 0.002};

// `period` samples a cycle at A-4, where the times are; at most as many as
// a sample may hold, faded out over the last 30 %. `c2spd` 0: kC4 * period,
// else as `tune` says.
Sample make_fm(const Fm& fm, double period, uint32_t c2spd = 0) {
  const double rate = period * 440.0;
  Sample s;
  s.name = fm.name;
  tune(s, period, c2spd);
  s.bits16 = true;
  size_t n = std::min(kMostSampleBytes / 2, static_cast<size_t>(fm.seconds * rate));
  for (size_t i = 0; i < n; ++i) {
    double t = i / rate;
    double ph = static_cast<double>(i) / period;
    double index = fm.index1 + (fm.index0 - fm.index1) * std::exp(-t / fm.index_tau);
    double x = std::sin(2 * kPi * ph + index * std::sin(2 * kPi * ph * fm.ratio));
    s.wave.push_back(x * std::exp(-t / fm.amp_tau) * smoothstep(t / fm.attack));
  }
  // a long fade: high notes play the sample several times faster
  fade_tail(s.wave, static_cast<size_t>(0.3 * n));
  normalise(s.wave, 0.98);
  return s;
}

// Band-limited square for the fast tracker arpeggios, played around E-3..D-4
// and a fifth above: 746 samples a cycle, tuned as `tune` says (every
// arpeggio step within 10 cents), in 16 bits, keep the mixer's nearest-sample
// error and the quantisation noise it folds back low.
Sample make_chip() {
  const int period = 746;
  Sample s;
  s.name = "chip";
  tune(s, period, 48425 << 2);
  s.bits16 = true;
  size_t start = period * 2;
  size_t n = start + period;
  for (size_t i = 0; i < n; ++i) {
    double ph = static_cast<double>(i % period) / period;
    double x = 0;
    for (int h = 1; h <= 13; h += 2) x += std::sin(2 * kPi * h * ph) / h * (h > 7 ? 0.6 : 1.0);
    s.wave.push_back(x * smoothstep(static_cast<double>(i) / (period * 0.625)));
  }
  normalise(s.wave, 0.98);
  set_loop(s, start, period);
  return s;
}

}  // namespace

std::vector<Sample> make_instruments() {
  std::vector<Sample> v;
  v.push_back(make_kick());
  v.push_back(make_snare());
  v.push_back(make_hat("closed hat", 0.09, 0.022, 0x0c105edu));
  v.push_back(make_hat("open hat", 0.42, 0.13, 0x0ba5e11u));
  v.push_back(make_crash());
  v.push_back(make_bass());
  // up to C#6: the tenth harmonic below 11 kHz; tuned so that its glides
  // land within 6 cents
  v.push_back(make_lead("pwm lead", 10, 96, 25028));
  // The pads and the bells on one pitch class together sound within 3 cents
  // of each other: their cycles and rates searched together
  // (search_tuning.py --together), each note still within 10 cents. A bell
  // rings once, so its cycle need not be a whole number of samples.
  v.push_back(make_pad("pad left", 21849, 44298 << 2));
  // written empty: the score's notes play on a sample of their pitch class
  // each (make_for_pitch_class)
  v.push_back(make_fm(kPluck, 222));
  v.push_back(make_fm(kBell, 92.5624, 24064));
  v.push_back(make_chip());
  v.push_back(make_riser());
  v.push_back(make_lead("lead hi", 6, 86));  // up to F#6: 8.9 kHz
  // above E-5 the bell's sidebands would fold back: a gentler index
  v.push_back(make_fm(kBellHi, 114.1440, 29759));
  v.push_back(make_pad("pad centre", 17182, 34832 << 2));
  v.push_back(make_pad("pad right", 17191, 34783 << 2));
  // The bell again, for the doubling an octave down (G-3..E-5), struck every
  // two to eight rows: played that low, a cycle of about 96 samples holds its
  // sidebands too coarsely, and the mixer's nearest sample spreads them above
  // 7 kHz. Cycles of about 270 samples take that error down by 8 dB; the bytes a
  // sample may hold then ring 0.27 s at A-4 (0.36 s at E-4, 0.61 s at G-3),
  // about as long as the doubling's notes last. Its notes within 8 cents,
  // tuned with the pads.
  v.push_back(make_fm(kBell, 268.3634, 35012 << 1));
  v.back().name = "bell low";
  for (int i = 0; i < INS_COUNT; ++i) v[i].volume = kInsVolume[i];
  return v;
}

// The bells, which ring far longer than the pluck, would cost about 740 KB
// of module played so; the doubling's bell has finer cycles instead.
bool struck_by_pitch_class(int ins) { return ins == PLUCK; }

Sample make_for_pitch_class(int lowest, double rate, uint32_t c2spd) {
  Sample s = make_fm(kPluck, rate / (kC4 * std::pow(2.0, (lowest - 48) / 12.0)), c2spd);
  s.base = PLUCK;
  static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  s.name = std::string(kPluck.name) + " " + names[lowest % 12];
  s.volume = kInsVolume[PLUCK - 1];
  return s;
}
