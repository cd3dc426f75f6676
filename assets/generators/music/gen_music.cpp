// gen_music: writes the intro's music, an original Scream Tracker 3 module.
// Every instrument is synthesised here and every note is composed here; the
// noise comes from an own integer generator, so each run writes the same bytes.
//
// usage: gen_music OUT.s3m          write the module, then play it and check it
//        gen_music --measure IN.s3m  play a module and print the same figures
//
// The piece is in A minor, speed 6 / tempo 128 (four rows to a beat, one
// pattern = four bars = 7.5 s). It lasts longer than one pass of the scroll
// message, lifts its last chorus a whole tone, and then jumps back to its
// first chorus, so the intro is never silent.
//
// The check plays the module through libmikmod's mixer as the intro does
// (22100 Hz, no interpolation) and fails when a figure falls outside its
// bound: the length to the jump back, the jump itself, peak, silence, the
// spread of levels, the bass's share, aliasing, balance and cut-off notes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music_measure.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kC4 = 261.6256;   // Hz of note C-4; tuned samples use c2spd = kC4 * cycle length
const int kDrumRate = 22100;   // drums play at C-4, one sample per output frame of the intro

// ------------------------------------------------------------------ noise

struct Rng {
    uint32_t state;
};

// xorshift32, mapped to [-1, 1)
double noise(Rng& r)
{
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

void svf_run(Svf& f, double in, double cutoff, double rate, double q)
{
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

// ------------------------------------------------------------------ samples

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

// Falls from 1 at t = 0 to exactly 0 at t = end, exponentially, so a sound
// built from it is truly static (loopable) after `end`.
double settle(double t, double tau, double end)
{
    if (t >= end) return 0.0;
    double tail = std::exp(-end / tau);
    return (std::exp(-t / tau) - tail) / (1.0 - tail);
}

double smoothstep(double x)
{
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

void normalise(std::vector<double>& w, double peak)
{
    double m = 0;
    for (double v : w) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (double& v : w) v *= peak / m;
}

void fade_tail(std::vector<double>& w, size_t n)
{
    n = std::min(n, w.size());
    for (size_t i = 0; i < n; ++i) w[w.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Six detuned square oscillators: the metallic core of hats and cymbals.
double metal(double t, double scale)
{
    static const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0;
    for (double f : freqs) s += std::fmod(t * f * scale, 1.0) < 0.5 ? 1.0 : -1.0;
    return s / 6.0;
}

Sample make_kick()
{
    Sample s;
    s.name = "kick";
    s.c2spd = kDrumRate;
    const double rate = kDrumRate;
    size_t n = static_cast<size_t>(0.40 * rate);
    Rng rng{0x1234567u};
    Svf click;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / rate;
        double f = 46.0 + 125.0 * std::exp(-t / 0.028);
        phase += f / rate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.19) * std::min(1.0, t / 0.0008);
        svf_run(click, noise(rng), 2800, rate, 0.7);
        double x = body + 1.4 * click.low * std::exp(-t / 0.004);
        s.wave.push_back(std::tanh(1.8 * x) * std::min(1.0, t / 0.0003));
    }
    fade_tail(s.wave, static_cast<size_t>(0.09 * rate));
    normalise(s.wave, 0.98);
    return s;
}

Sample make_snare()
{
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

Sample make_hat(const char* name, double seconds, double decay, uint32_t seed)
{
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

Sample make_crash()
{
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
Sample make_riser()
{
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
uint32_t tuned_c2spd(double period)
{
    return static_cast<uint32_t>(std::lround(kC4 * period));
}

// Loop the last `len` samples; the caller guarantees the waveform repeats there.
void set_loop(Sample& s, size_t start, size_t len)
{
    s.wave.resize(start + len);
    s.loop = true;
    s.loop_start = static_cast<uint32_t>(start);
    s.loop_end = static_cast<uint32_t>(start + len);
}

size_t round_up(size_t n, size_t m)
{
    return (n + m - 1) / m * m;
}

// Saw bass with a resonant filter sweep that tracks the key, then a steady
// tail that loops on whole cycles. The tail keeps harmonics up to the sixth
// or so, which a small speaker still plays when the fundamental is gone. 512
// samples a cycle: even the lowest note plays at about the mixing rate, so
// the mixer, which does not interpolate, repeats no samples and adds no
// images above the bass.
Sample make_bass()
{
    const int period = 512;
    const double rate = period * 110.0;  // times below are in seconds at A-2
    const double settle_s = 0.34;
    const int harmonics = 30;  // below the mixing rate's Nyquist up to E-4
    Sample s;
    s.name = "bass";
    s.c2spd = tuned_c2spd(period);
    s.bits16 = true;
    size_t start = round_up(static_cast<size_t>(settle_s * rate) + 1, period);
    size_t n = start + 4 * period;
    for (size_t i = 0; i < n; ++i) {
        double t = i / rate;
        double cut = 5.5 + 10.0 * settle(t, 0.07, settle_s);
        double env = std::min(1.0, t / 0.002) * (0.6 + 0.4 * settle(t, 0.12, settle_s));
        double x = 0;
        for (int h = 1; h <= harmonics; ++h) {
            double r = h / cut;
            double a = 1.0 / h / std::sqrt(1.0 + r * r * r * r);
            a *= 1.0 + 1.2 * std::exp(-(h - cut) * (h - cut) / 2.0);
            if (h == 1) a *= 0.6;  // the kick carries the weight below
            x += a * std::sin(2 * kPi * h * static_cast<double>(i % period) / period);
        }
        s.wave.push_back(x * env);
    }
    normalise(s.wave, 0.98);
    set_loop(s, start, 4 * period);
    return s;
}

// Pulse lead whose width sweeps slowly (PWM); the sweep repeats exactly over
// the loop, which holds a whole number of cycles.
Sample make_lead()
{
    const int period = 96;
    const int cycles = 256;
    const size_t loop_len = static_cast<size_t>(period) * cycles;
    const double rate = period * 440.0;
    const int harmonics = 10;
    Sample s;
    s.name = "pwm lead";
    s.c2spd = tuned_c2spd(period);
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
// the loop, so the chorus beating wraps around without a seam. 256 samples a
// cycle: the mixer's nearest-sample steps stay small.
Sample make_pad()
{
    const int period = 256;
    const int cycles = 128;
    const size_t loop_len = static_cast<size_t>(period) * cycles;
    const double rate = period * 220.0;
    const int harmonics = 12;
    const int detune[3] = {cycles - 1, cycles, cycles + 1};
    const double weight[3] = {0.8, 1.0, 0.8};
    Sample s;
    s.name = "pad";
    s.c2spd = tuned_c2spd(period);
    Rng rng{0x7addad5u};
    double phase[3][harmonics + 1];
    for (auto& row : phase)
        for (double& p : row) p = (noise(rng) + 1.0) * kPi;
    size_t attack = static_cast<size_t>(0.22 * rate);
    size_t n = attack + loop_len;
    for (size_t i = 0; i < n; ++i) {
        double pos = static_cast<double>(i % loop_len) / loop_len;
        double x = 0;
        for (int v = 0; v < 3; ++v)
            for (int h = 1; h <= harmonics; ++h) {
                double r = h / 4.5;
                double a = weight[v] / h / (1.0 + r * r);
                x += a * std::sin(2 * kPi * h * detune[v] * pos + phase[v][h]);
            }
        s.wave.push_back(x * smoothstep(static_cast<double>(i) / attack));
    }
    normalise(s.wave, 0.98);
    set_loop(s, attack, loop_len);
    return s;
}

// Two-operator FM; `ratio` is modulator/carrier, the index falls from
// index0 to index1. One-shot: the amplitude dies out within the sample.
// 16-bit: the tails fade to nothing. `period` samples a cycle at A-4.
Sample make_fm(const char* name, int period, double ratio, double index0, double index1, double index_tau,
               double amp_tau, double seconds)
{
    const double rate = period * 440.0;
    Sample s;
    s.name = name;
    s.c2spd = tuned_c2spd(period);
    s.bits16 = true;
    size_t n = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < n; ++i) {
        double t = i / rate;
        double ph = static_cast<double>(i) / period;
        double index = index1 + (index0 - index1) * std::exp(-t / index_tau);
        double x = std::sin(2 * kPi * ph + index * std::sin(2 * kPi * ph * ratio));
        s.wave.push_back(x * std::exp(-t / amp_tau) * std::min(1.0, t / 0.001));
    }
    // a long fade: high notes play the sample several times faster
    fade_tail(s.wave, static_cast<size_t>(0.3 * seconds * rate));
    normalise(s.wave, 0.98);
    return s;
}

// Band-limited square for the fast tracker arpeggios, played around E-3..A-4:
// 256 samples a cycle keep its rate above the mixing rate there.
Sample make_chip()
{
    const int period = 256;
    Sample s;
    s.name = "chip";
    s.c2spd = tuned_c2spd(period);
    size_t start = period * 2;
    size_t n = start + period * 16;
    for (size_t i = 0; i < n; ++i) {
        double ph = static_cast<double>(i % period) / period;
        double x = 0;
        for (int h = 1; h <= 13; h += 2) x += std::sin(2 * kPi * h * ph) / h * (h > 7 ? 0.6 : 1.0);
        s.wave.push_back(x * smoothstep(static_cast<double>(i) / 160.0));
    }
    normalise(s.wave, 0.98);
    set_loop(s, start, period * 16);
    return s;
}

// Instrument numbers as used in the patterns (1-based, as in the file).
enum Ins {
    KICK = 1, SNARE, HAT, OPENHAT, CRASH, BASS, LEAD, PAD, PLUCK, BELL, CHIP, RISER, INS_COUNT = RISER
};

// Default volume of each instrument, for notes that set none.
const int kInsVolume[INS_COUNT] = {64, 52, 34, 34, 40, 48, 40, 20, 30, 36, 20, 30};

std::vector<Sample> make_instruments()
{
    std::vector<Sample> v;
    v.push_back(make_kick());
    v.push_back(make_snare());
    v.push_back(make_hat("closed hat", 0.09, 0.022, 0x0c105edu));
    v.push_back(make_hat("open hat", 0.42, 0.13, 0x0ba5e11u));
    v.push_back(make_crash());
    v.push_back(make_bass());
    v.push_back(make_lead());
    v.push_back(make_pad());
    // the pluck plays around A-3..A-4, the bell from E-4 up
    v.push_back(make_fm("pluck", 128, 1.0, 2.8, 0.35, 0.05, 0.16, 0.5));
    v.push_back(make_fm("bell", 64, 3.5, 2.4, 0.25, 0.45, 0.42, 1.1));
    v.push_back(make_chip());
    v.push_back(make_riser());
    for (int i = 0; i < INS_COUNT; ++i) v[i].volume = kInsVolume[i];
    return v;
}

// ------------------------------------------------------------------ patterns

const int kRows = 64;
const int kChannels = 12;
const int kNoNote = 255;
const int kCut = 254;

enum Chan { CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_LEAD, CH_ECHO, CH_PAD1, CH_PAD2, CH_PAD3, CH_ARP, CH_ARP2, CH_FX };

// Stereo position per channel, 0 (left) .. 15 (right); the player's centre
// is 8, where kick, snare, bass and lead sit.
const int kPan[kChannels] = {8, 8, 10, 8, 8, 11, 3, 8, 13, 5, 11, 8};

struct Cell {
    int note = kNoNote;  // semitones from C-0, or kCut
    int ins = 0;
    int vol = -1;
    char cmd = 0;        // effect letter, 0 = none
    int info = 0;
    bool release = false;  // the fade and cut after a note, which a later note replaces
};

struct Pattern {
    Cell cell[kRows][kChannels];
};

// A note written over a release (another voice taking the channel over)
// clears that release from its row on: the new note must not fade or be cut.
void put(Pattern& p, int row, int ch, int note, int ins, int vol = -1)
{
    if (row < 0 || row >= kRows) return;
    if (note != kCut)
        for (int r = row; r < kRows && p.cell[r][ch].release; ++r) {
            Cell& old = p.cell[r][ch];
            if (old.note == kCut) old.note = kNoNote;
            if (old.cmd == 'D') old.cmd = 0;
            old.release = false;
        }
    Cell& c = p.cell[row][ch];
    c.note = note;
    c.ins = ins;
    if (vol >= 0) c.vol = std::min(vol, 64);
}

void put_vol(Pattern& p, int row, int ch, int vol)
{
    if (row < 0 || row >= kRows) return;
    p.cell[row][ch].vol = std::max(0, std::min(vol, 64));
}

void put_fx(Pattern& p, int row, int ch, char cmd, int info)
{
    if (row < 0 || row >= kRows) return;
    p.cell[row][ch].cmd = cmd;
    p.cell[row][ch].info = info;
}

void cut(Pattern& p, int row, int ch)
{
    put(p, row, ch, kCut, 0);
}

// "A4", "C#5", "Bb3" -> semitones from C-0 (C-4 = 48).
int note_of(const std::string& s)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int n = base[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#') { ++n; ++i; }
    else if (s[i] == 'b') { --n; ++i; }
    return n + 12 * (s[i] - '0');
}

struct Chord {
    int bass;      // root for the bass, E-2 .. D#3
    int pad[3];    // voicing around middle C
    int arp[4];    // broken-chord tones for the arpeggios
    int root;      // root near A-4 for the tracker arpeggio
    bool minor;
};

Chord chord(const char* name)
{
    std::string n = name;
    auto N = note_of;
    if (n == "Am") return {N("A2"), {N("A3"), N("C4"), N("E4")}, {N("A4"), N("C5"), N("E5"), N("A5")}, N("A4"), true};
    if (n == "F") return {N("F2"), {N("A3"), N("C4"), N("F4")}, {N("F4"), N("A4"), N("C5"), N("F5")}, N("F4"), false};
    if (n == "C") return {N("C3"), {N("G3"), N("C4"), N("E4")}, {N("G4"), N("C5"), N("E5"), N("G5")}, N("C5"), false};
    if (n == "G") return {N("G2"), {N("G3"), N("B3"), N("D4")}, {N("G4"), N("B4"), N("D5"), N("G5")}, N("G4"), false};
    if (n == "E") return {N("E2"), {N("G#3"), N("B3"), N("E4")}, {N("G#4"), N("B4"), N("E5"), N("G#5")}, N("E4"), false};
    if (n == "Dm") return {N("D3"), {N("A3"), N("D4"), N("F4")}, {N("A4"), N("D5"), N("F5"), N("A5")}, N("D5"), true};
    /* Em */ return {N("E2"), {N("G3"), N("B3"), N("E4")}, {N("G4"), N("B4"), N("E5"), N("G5")}, N("E4"), true};
}

typedef std::vector<const char*> Prog;  // one chord per bar, four bars

// -------- parts

// Chord changes glide at full speed (GFF) instead of retriggering: the pads
// sound continuous, without a new attack every bar. Only the very first
// chord of the song starts the voices.
void pads(Pattern& p, const Prog& prog, int vol, bool start_voices = false)
{
    for (int bar = 0; bar < 4; ++bar) {
        Chord c = chord(prog[bar]);
        for (int v = 0; v < 3; ++v) {
            if (bar == 0 && start_voices) {
                put(p, 0, CH_PAD1 + v, c.pad[v], PAD, vol);
            } else {
                put(p, bar * 16, CH_PAD1 + v, c.pad[v], 0, vol);
                put_fx(p, bar * 16, CH_PAD1 + v, 'G', 0xff);
            }
        }
    }
}

// Fades the pads in (or out) over a row range by setting the volume column.
void pad_ramp(Pattern& p, int from_row, int to_row, int from_vol, int to_vol)
{
    for (int r = from_row; r <= to_row; r += 2) {
        double x = static_cast<double>(r - from_row) / std::max(1, to_row - from_row);
        int v = static_cast<int>(std::lround(from_vol + (to_vol - from_vol) * x));
        for (int ch = CH_PAD1; ch <= CH_PAD3; ++ch) put_vol(p, r, ch, v);
    }
}

// Bass figures, one character per row of a bar: L root, H root an octave
// up, F fifth below, ^ cut, . nothing. The kick owns the lowest octave.
void bass(Pattern& p, const Prog& prog, const char* figure, int vol, int bars = 4)
{
    for (int bar = 0; bar < bars; ++bar) {
        Chord c = chord(prog[bar]);
        for (int i = 0; i < 16; ++i) {
            int row = bar * 16 + i;
            switch (figure[i]) {
            case 'L': put(p, row, CH_BASS, c.bass, BASS, vol); break;
            case 'H': put(p, row, CH_BASS, c.bass + 12, BASS, vol - 6); break;
            case 'F': put(p, row, CH_BASS, c.bass - 5, BASS, vol - 4); break;
            case '^': cut(p, row, CH_BASS); break;
            default: break;
            }
        }
    }
}

// Broken-chord sixteenths on the pluck, an octave below the chord tones so
// that they stay under the lead, optionally echoed three rows later.
void arps(Pattern& p, const Prog& prog, int vol, bool echo, int from_bar = 0)
{
    static const int order[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 2, 1};
    for (int bar = from_bar; bar < 4; ++bar) {
        Chord c = chord(prog[bar]);
        for (int i = 0; i < 16; ++i) {
            int row = bar * 16 + i;
            int v = vol + 5 - (i % 4 == 0 ? 0 : (i % 2 == 0 ? 5 : 9));
            put(p, row, CH_ARP, c.arp[order[i]] - 12, PLUCK, v);
            if (echo && i % 2 == 0) {
                // ping-pong: every echo lands on the other side
                put(p, row + 3, CH_ARP2, c.arp[order[i]] - 12, PLUCK, v / 3);
                put_fx(p, row + 3, CH_ARP2, 'S', 0x80 | (i % 4 == 0 ? 13 : 2));
            }
        }
    }
}

// Held chord root on the square with the tracker arpeggio (Jxy) on every
// row, an octave below the lead.
void chip_arps(Pattern& p, const Prog& prog, int vol)
{
    for (int bar = 0; bar < 4; ++bar) {
        Chord c = chord(prog[bar]);
        put(p, bar * 16, CH_ARP2, c.root - 12, CHIP, vol);
        // the channel may still sit where the ping-pong echo left it
        if (bar == 0) put_fx(p, 0, CH_ARP2, 'S', 0x80 | kPan[CH_ARP2]);
        for (int i = bar == 0 ? 1 : 0; i < 16; ++i) {
            put_fx(p, bar * 16 + i, CH_ARP2, 'J', c.minor ? 0x37 : 0x47);
            if (i == 8) put_vol(p, bar * 16 + i, CH_ARP2, vol - 4);
        }
    }
}

// Drum lines, one character per row of the whole pattern.
// kick/snare: X accent, x normal, g ghost. hats: x closed, X accent, g soft,
// o open. crash lives on the fx channel.
void drum_line(Pattern& p, int ch, const std::string& line, int ins, int loud, int normal, int ghost)
{
    for (int r = 0; r < kRows && r < static_cast<int>(line.size()); ++r) {
        switch (line[r]) {
        case 'X': put(p, r, ch, note_of("C4"), ins, loud); break;
        case 'x': put(p, r, ch, note_of("C4"), ins, normal); break;
        case 'g': put(p, r, ch, note_of("C4"), ins, ghost); break;
        case 'o': put(p, r, ch, note_of("C4"), OPENHAT, normal); break;
        default: break;
        }
    }
}

const char* kBackbeat = "....x.......x...";

std::string rep4(const std::string& bar)
{
    return bar + bar + bar + bar;
}

void kick(Pattern& p, const std::string& line) { drum_line(p, CH_KICK, line, KICK, 52, 46, 30); }
void snare(Pattern& p, const std::string& line) { drum_line(p, CH_SNARE, line, SNARE, 56, 48, 18); }
void hats(Pattern& p, const std::string& line) { drum_line(p, CH_HAT, line, HAT, 44, 36, 22); }

// Snare roll rising in loudness over the given rows.
void snare_roll(Pattern& p, int from_row, int to_row, int step, int from_vol, int to_vol)
{
    for (int r = from_row; r <= to_row; r += step) {
        double x = static_cast<double>(r - from_row) / std::max(1, to_row - from_row);
        put(p, r, CH_SNARE, note_of("C4"), SNARE, static_cast<int>(std::lround(from_vol + (to_vol - from_vol) * x)));
    }
}

void crash(Pattern& p, int row, int vol = 40) { put(p, row, CH_FX, note_of("C4"), CRASH, vol); }
void riser(Pattern& p, int row, int vol = 30) { put(p, row, CH_FX, note_of("C4"), RISER, vol); }

// A melody is written as "NOTE:rows" tokens ("A4:3", "C#5:2"), "-:rows" for
// a rest; a trailing '~' glides into the note. Long notes get vibrato.
struct NoteEvent {
    int row;
    int note;  // kCut for a rest
    int len;
};

std::vector<NoteEvent> parse_line(const std::string& text, int start_row)
{
    std::vector<NoteEvent> out;
    int row = start_row;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::string tok = text.substr(i, j - i);
        i = j;
        size_t colon = tok.find(':');
        std::string name = tok.substr(0, colon);
        bool glide = tok.back() == '~';
        int len = colon == std::string::npos ? 2 : std::atoi(tok.c_str() + colon + 1);
        int note = name == "-" ? kCut : note_of(name);
        out.push_back({row, glide ? -note : note, len});
        row += len;
    }
    return out;
}

struct Voice {
    int ch;
    int ins;
    int vol;
    int vibrato;      // vibrato speed for long notes, 0 = none
    bool fade = false;  // long notes die away
    bool ring = false;  // rests let the note ring out instead of fading it
};

// A rest fades the note out over up to three rows (volume slides, each row
// gentler than the one before) before it is cut: cut while sounding, a note
// clicks. The slides are sized from the volume the note has reached, so that
// the last steps are small; `vol` gives it for a note from the pattern before.
void release(Pattern& p, int ch, int row, int len, int vol = 64)
{
    for (int r = row - 1; r >= 0; --r)
        if (p.cell[r][ch].vol >= 0) {
            vol = p.cell[r][ch].vol;
            break;
        }
    static const double shares[3][3] = {{1.0, 0, 0}, {0.75, 0.25, 0}, {0.6, 0.3, 0.1}};
    const int rows = std::min(len, 3);
    for (int i = 0; i < rows && row + i < kRows; ++i) {
        // speed 6: a slide acts on five ticks of each row
        int step = static_cast<int>(std::ceil(shares[rows - 1][i] * vol / 5.0));
        put_fx(p, row + i, ch, 'D', std::max(1, std::min(15, step)));
        p.cell[row + i][ch].release = true;
    }
    if (len > 3 && row + 3 < kRows) {
        cut(p, row + 3, ch);
        p.cell[row + 3][ch].release = true;
    }
}

void melody(Pattern& p, const Voice& v, const std::vector<NoteEvent>& line)
{
    for (const NoteEvent& e : line) {
        if (e.row >= kRows) break;
        if (e.note == kCut) {
            if (!v.ring) release(p, v.ch, e.row, e.len);
            continue;
        }
        bool glide = e.note < 0;
        int note = glide ? -e.note : e.note;
        put(p, e.row, v.ch, note, v.ins, v.vol);
        int fx_from = e.row + 1;
        if (glide) {
            for (int r = e.row; r < e.row + 3 && r < e.row + e.len; ++r) put_fx(p, r, v.ch, 'G', 0x03);
            fx_from = e.row + 3;
        }
        if (v.vibrato && e.len >= 5) {
            // depth 1: the lead's high c2spd makes each period unit worth
            // about a fifth of a semitone at A-4 already
            for (int r = std::max(fx_from, e.row + 2); r < e.row + e.len && r < kRows; ++r)
                put_fx(p, r, v.ch, 'H', v.vibrato << 4 | 1);
        }
        if (v.fade && e.len >= 8)
            for (int r = e.row + 4; r < e.row + e.len && r < kRows; ++r) {
                double x = static_cast<double>(r - e.row - 3) / (e.len - 3);
                put_vol(p, r, v.ch, static_cast<int>(std::lround(v.vol * (1.0 - 0.7 * x))));
            }
    }
}

// The same line, later and quieter on another channel: a tape-style echo.
void echo(Pattern& p, const Voice& v, const std::vector<NoteEvent>& line, int delay)
{
    for (const NoteEvent& e : line) {
        int row = e.row + delay;
        if (row >= kRows) break;
        if (e.note == kCut) {
            if (!v.ring) release(p, v.ch, row, e.len);
        } else put(p, row, v.ch, std::abs(e.note), v.ins, v.vol);
    }
}

// -------- the piece

const Prog kVerse1 = {"Am", "F", "C", "G"};
const Prog kVerse2 = {"Am", "F", "G", "E"};
const Prog kBridge1 = {"F", "G", "Em", "Am"};
const Prog kBridge2 = {"Dm", "G", "C", "E"};
const Prog kEnding = {"F", "G", "E", "Am"};

// The hook: a syncopated climb through the A minor chord.
const char* kTheme1 =
    "A4:3 C5:3 E5:2 A5:4 G5:2 E5:2 "
    "F5:3 E5:3 C5:2 A4:6 C5:2 "
    "E5:3 G5:3 C5:2 G5:4 A5:2 G5:2 "
    "D5:3 B4:3 G4:2 D5:6 -:2";
const char* kTheme2 =
    "A4:3 C5:3 E5:2 A5:4 B5:2 C6:2 "
    "C6:3 A5:3 F5:2 A5:4 G5:2 F5:2 "
    "G5:3 D5:3 B4:2 D5:4 E5:2 F5:2 "
    "E5:6 D5:2 C5:2 B4:2 G#4:4";
const char* kVariation1 =
    "E5:2 A5:2 C6:2 E6:2 D6:2 C6:2 B5:2 C6:2 "
    "A5:6 F5:2 A5:2 C6:2 A5:2 F5:2 "
    "G5:2 C6:2 E6:4 D6:2 C6:2 G5:4 "
    "B5:4 D6:4~ B5:2 A5:2 G5:4";
const char* kVariation2 =
    "E5:2 A5:2 C6:2 E6:2 D6:2 C6:2 B5:2 C6:2 "
    "A5:4 C6:4 D6:2 C6:2 A5:4 "
    "B5:3 D6:3 G5:2 B5:4 D6:4 "
    "E6:8 D6:2 B5:2 G#5:4";
const char* kBridgeTune1 =
    "A5:6 G5:2 F5:4 E5:4 "
    "D5:6 E5:2 G5:8 "
    "B5:6 A5:2 G5:4 E5:4 "
    "A5:12 -:4";
const char* kBridgeTune2 =
    "F5:6 E5:2 D5:4 F5:4 "
    "G5:6 F5:2 D5:8 "
    "E5:6 G5:2 C6:8 "
    "B5:12 -:4";

const Voice kLead = {CH_LEAD, LEAD, 48, 6};
const Voice kLeadEcho = {CH_ECHO, LEAD, 18, 0};
const Voice kBell = {CH_LEAD, BELL, 44, 0, false, true};
const Voice kBellEcho = {CH_ECHO, BELL, 18, 0, false, true};

// The bass plays between the kicks (rows 0, 4, 8, 12 of a bar), so that
// neither hides the other.
const char* kBassOctaves = "..L..HL...L..HL.";
const char* kBassDrive = ".LHL.LHL.LHL.LHL";
const char* kBassPulse = "..L...L...L...L.";
const char* kBassLong = "..L.........H...";

void lead_with_echo(Pattern& p, const char* tune, bool with_echo)
{
    std::vector<NoteEvent> line = parse_line(tune, 0);
    melody(p, kLead, line);
    if (with_echo) echo(p, kLeadEcho, line, 3);
}

Pattern intro_swell()
{
    Pattern p;
    pads(p, kVerse1, 6, true);
    pad_ramp(p, 0, 62, 6, 30);
    // the hook, hinted on the bell
    std::vector<NoteEvent> line = parse_line(
        "E5:3 A5:3 C6:10 -:16 "
        "E5:3 G5:3 C6:10 B5:8 G5:8", 0);
    Voice bell = kBell;
    bell.vol = 34;
    melody(p, bell, line);
    echo(p, kBellEcho, line, 3);
    return p;
}

Pattern intro_arps()
{
    Pattern p;
    pads(p, kVerse2, 30);
    arps(p, kVerse2, 22, true);
    std::string h = std::string(32, '.') + "g.g.g.g.g.g.g.g." + "g.x.g.x.gxgxgxgx";
    hats(p, h);
    riser(p, 48);
    return p;
}

Pattern build_a()
{
    Pattern p;
    pads(p, kVerse1, 28);
    bass(p, kVerse1, kBassPulse, 46);
    arps(p, kVerse1, 24, true);
    kick(p, rep4("x...x...x...x..."));
    hats(p, rep4("..g...g...g...g."));
    crash(p, 0, 34);
    return p;
}

Pattern build_b()
{
    Pattern p;
    pads(p, kVerse2, 28);
    bass(p, kVerse2, kBassOctaves, 46);
    arps(p, kVerse2, 24, true);
    kick(p, rep4("x...x...x...x..."));
    snare(p, std::string(kBackbeat) + kBackbeat + kBackbeat + "....x...x.x.x.x.");
    snare_roll(p, 60, 63, 1, 40, 56);
    hats(p, rep4("..x...x...x...x."));
    riser(p, 48, 24);
    return p;
}

Pattern theme(const Prog& prog, const char* tune, bool second_pass)
{
    Pattern p;
    pads(p, prog, 24);
    bass(p, prog, kBassOctaves, 48);
    lead_with_echo(p, tune, second_pass);
    kick(p, rep4("x...x...x...x..."));
    snare(p, rep4("....x.......x..."));
    if (second_pass) {
        hats(p, rep4("gxgxgxgxgxgxgxgo"));
        chip_arps(p, prog, 18);
    } else {
        hats(p, rep4("g.x.g.x.g.x.g.x."));
        arps(p, prog, 18, false);
    }
    return p;
}

Pattern theme_a(bool second_pass)
{
    Pattern p = theme(kVerse1, kTheme1, second_pass);
    crash(p, 0);
    return p;
}

Pattern theme_b(bool second_pass)
{
    Pattern p = theme(kVerse2, kTheme2, second_pass);
    snare(p, std::string(48, '.') + "....x.......x.xx");
    return p;
}

Pattern variation(const Prog& prog, const char* tune, bool with_echo, bool fill)
{
    Pattern p;
    pads(p, prog, 22);
    bass(p, prog, kBassDrive, 46);
    lead_with_echo(p, tune, with_echo);
    kick(p, rep4("x...x...x...x.x."));
    snare(p, rep4("....x..g....x.g."));
    hats(p, rep4("x.o.x.o.x.o.x.o."));
    if (with_echo) chip_arps(p, prog, 16);
    else arps(p, prog, 18, true);
    if (fill) {
        snare(p, std::string(48, '.') + "....x...x.x.xxxx");
        kick(p, std::string(48, '.') + "x...x...x...x...");
    }
    return p;
}

Pattern bridge(const Prog& prog, const char* tune, int part)
{
    Pattern p;
    pads(p, prog, 30);
    bass(p, prog, kBassLong, 40);
    std::vector<NoteEvent> line = parse_line(tune, 0);
    if (part < 2) {
        melody(p, kBell, line);
        echo(p, kBellEcho, line, 3);
        if (part == 1) arps(p, prog, 16, false, 2);
        if (part == 0) crash(p, 0, 30);
    } else {
        Voice lead = kLead;
        lead.vol = 42;
        lead.fade = true;
        melody(p, lead, line);
        Voice bell_echo = kBellEcho;
        bell_echo.vol = 22;
        echo(p, bell_echo, line, 3);
        arps(p, prog, 18, true);
        if (part == 2) {
            kick(p, rep4("x.........x....."));
            hats(p, rep4("..g...g...g...g."));
        } else {
            kick(p, rep4("x...x...x...x..."));
            hats(p, rep4("..x...x...x...x."));
            snare(p, std::string(kBackbeat) + kBackbeat);
            snare_roll(p, 32, 46, 2, 20, 40);
            snare_roll(p, 48, 63, 1, 36, 60);
            riser(p, 48);
        }
    }
    return p;
}

Pattern theme_return(const Prog& prog, const char* tune, bool first)
{
    Pattern p = theme(prog, tune, true);
    // bell doubles the lead an octave down for the last chorus
    std::vector<NoteEvent> line = parse_line(tune, 0);
    for (NoteEvent& e : line)
        if (e.note != kCut) e.note += e.note < 0 ? 12 : -12;
    Voice bell = {CH_ARP, BELL, 22, 0};
    echo(p, bell, line, 0);
    if (first) crash(p, 0);
    else snare(p, std::string(48, '.') + "....x...x.x.xxxx");
    return p;
}

Pattern outro()
{
    Pattern p;
    pads(p, kVerse1, 24);
    bass(p, kVerse1, kBassOctaves, 44);
    std::vector<NoteEvent> line = parse_line(
        "A4:3 C5:3 E5:2 A5:4 G5:2 E5:2 "
        "F5:3 E5:3 C5:2 A4:8 "
        "-:32", 0);
    Voice lead = kLead;
    lead.fade = true;
    melody(p, lead, line);
    echo(p, kLeadEcho, line, 3);
    std::vector<NoteEvent> answer = parse_line("E5:3 G5:3 C6:10 D6:3 B5:3 G5:10", 32);
    melody(p, kBell, answer);
    echo(p, kBellEcho, answer, 3);
    arps(p, kVerse1, 16, true, 2);
    kick(p, rep4("x...x...x...x..."));
    hats(p, rep4("..x...x...x...x."));
    snare(p, std::string(32, '.') + kBackbeat + kBackbeat);
    crash(p, 0);
    return p;
}

// Scales a whole pattern's loudness: the sections' levels make the song's
// arc. Volume slides scale along, so that releases still end at nothing;
// a slide before the channel's first volume in the pattern acts on the
// pattern before, and stays as it is.
void gain(Pattern& p, double g)
{
    for (int ch = 0; ch < kChannels; ++ch) {
        bool own = false;
        for (int r = 0; r < kRows; ++r) {
            Cell& c = p.cell[r][ch];
            if (c.vol < 0 && c.ins > 0) c.vol = kInsVolume[c.ins - 1];
            if (c.vol >= 0) {
                c.vol = std::min(64, static_cast<int>(std::lround(c.vol * g)));
                own = true;
            }
            if (own && c.cmd == 'D' && c.info < 0x10)
                c.info = std::max(1, std::min(15, static_cast<int>(std::ceil(c.info * g))));
        }
    }
}

// Moves the pitched channels by `semitones`: the lifted last chorus.
void transpose(Pattern& p, int semitones)
{
    for (int r = 0; r < kRows; ++r)
        for (int ch = CH_BASS; ch <= CH_ARP2; ++ch) {
            Cell& c = p.cell[r][ch];
            if (c.note != kNoNote && c.note != kCut) c.note += semitones;
        }
}

// A held counter-line on the bell above the lead, for the return of the theme.
void counter_line(Pattern& p, const char* tune, int vol)
{
    Voice bell = {CH_ARP, BELL, vol, 0, false, true};
    melody(p, bell, parse_line(tune, 0));
}

const char* kCounter1 = "C6:16 A5:16 G5:16 B5:16";
const char* kCounter2 = "E6:16 C6:16 D6:16 B5:8 G#5:8";

// The theme's third time: its second form with a counter-line on the bell.
Pattern theme_counter(const Prog& prog, const char* tune, const char* counter, bool fill)
{
    Pattern p = theme(prog, tune, true);
    counter_line(p, counter, 20);
    if (fill) {
        snare(p, std::string(48, '.') + "....x.x.x.xxxxxx");
    } else {
        crash(p, 0, 36);
    }
    return p;
}

// The hook slowed down on the bell over the pads: no drums, no bass.
const char* kBreakTune1 = "A5:6 E5:2 C6:8 -:8 F5:4 A5:4 G5:6 E5:2 C6:8 D6:6 B5:2 G5:8";
const char* kBreakTune2 = "C6:6 B5:2 A5:8 -:8 C6:4 A5:4 B5:6 D6:2 G5:8 G#5:6 B5:2 E5:8";

Pattern breakdown(const Prog& prog, const char* tune, bool second)
{
    Pattern p;
    pads(p, prog, second ? 24 : 30);
    Voice bell = kBell;
    bell.vol = 38;
    std::vector<NoteEvent> line = parse_line(tune, 0);
    melody(p, bell, line);
    echo(p, kBellEcho, line, 3);
    if (second) {
        arps(p, prog, 12, false, 2);
        hats(p, std::string(48, '.') + "g...g...g.g.g.g.");
    } else {
        // the drums and the bass stop here: the crash rings out alone
        crash(p, 0, 30);
        release(p, CH_BASS, 0, 4, 40);
    }
    return p;
}

// Climb out of the breakdown into the lifted chorus: bass and kick come back,
// then the snare rolls.
Pattern climb(const Prog& prog, const char* tune, bool second)
{
    Pattern p;
    pads(p, prog, 26);
    bass(p, prog, second ? kBassDrive : kBassPulse, 44);
    Voice lead = kLead;
    lead.vol = 40;
    lead.fade = true;
    std::vector<NoteEvent> line = parse_line(tune, 0);
    melody(p, lead, line);
    echo(p, kLeadEcho, line, 3);
    arps(p, prog, 16, true);
    kick(p, rep4("x...x...x...x..."));
    if (second) {
        hats(p, rep4("..x...x...x...x."));
        snare(p, std::string(kBackbeat) + kBackbeat);
        snare_roll(p, 32, 46, 2, 22, 40);
        snare_roll(p, 48, 63, 1, 36, 60);
        riser(p, 48, 34);
    } else {
        hats(p, rep4("..g...g...g...g."));
    }
    return p;
}

// The last chorus: a whole tone up, the bell doubling the lead an octave
// down, open hats and a crash on every pattern.
Pattern lifted(const Prog& prog, const char* tune, int kind)
{
    Pattern p;
    if (kind < 2) {
        p = theme(prog, tune, kind == 1);
        std::vector<NoteEvent> line = parse_line(tune, 0);
        for (NoteEvent& e : line)
            if (e.note != kCut) e.note += e.note < 0 ? 12 : -12;
        Voice bell = {kind == 1 ? CH_ARP : CH_ECHO, BELL, 22, 0};
        echo(p, bell, line, 0);
    } else {
        p = variation(prog, tune, kind == 3, kind == 2);
        if (kind == 3) counter_line(p, kCounter1, 18);
    }
    hats(p, rep4("x.o.x.o.x.o.x.o."));
    crash(p, 0, 42);
    transpose(p, 2);
    return p;
}

// After the lifted chorus: the hook once more in A minor, then the band thins.
Pattern outro_thin()
{
    Pattern p;
    pads(p, kVerse2, 26);
    bass(p, kVerse2, kBassLong, 40);
    std::vector<NoteEvent> answer = parse_line("C6:6 B5:2 A5:8 F5:6 A5:2 C6:8 D6:6 B5:2 G5:8 G#5:8 B5:8", 0);
    Voice bell = kBell;
    bell.vol = 36;
    melody(p, bell, answer);
    echo(p, kBellEcho, answer, 3);
    arps(p, kVerse2, 14, true);
    hats(p, rep4("..g...g...g...g."));
    kick(p, "x.........x....." "x.........x.....");
    return p;
}

// A quiet breath before the song starts over: pads, the pluck, the bell.
Pattern interlude(bool second)
{
    Pattern p;
    const Prog& prog = second ? kBridge2 : kBridge1;
    pads(p, prog, second ? 28 : 22);
    if (!second) {
        release(p, CH_BASS, 0, 4, 40);
        std::vector<NoteEvent> line = parse_line("A5:12 -:4 G5:12 -:4 B5:12 -:4 C6:16", 0);
        melody(p, kBell, line);
        echo(p, kBellEcho, line, 3);
        arps(p, prog, 10, false, 1);
    } else {
        arps(p, prog, 14, true);
        bass(p, prog, kBassLong, 38, 4);
        hats(p, std::string(32, '.') + "g.g.g.g.g.g.g.g." + "g.x.g.x.gxgxgxgx");
        riser(p, 48, 30);
    }
    return p;
}

// Back to the groove in three steps; the last ends on the jump to the first
// chorus.
Pattern regroove(int step)
{
    Pattern p;
    bool last = step == 2;
    const Prog& prog = step == 0 ? kVerse1 : kVerse2;
    pads(p, prog, 26);
    bass(p, prog, step == 0 ? kBassPulse : kBassOctaves, 46);
    arps(p, prog, 22, true);
    kick(p, rep4("x...x...x...x..."));
    if (step == 1) {
        snare(p, rep4(kBackbeat));
        hats(p, rep4("..x...x...x...x."));
    } else if (last) {
        snare(p, std::string(kBackbeat) + kBackbeat + kBackbeat + "....x...x.x.x.x.");
        snare_roll(p, 56, 63, 1, 40, 58);
        hats(p, rep4("..x...x...x...x."));
        riser(p, 48, 30);
        std::vector<NoteEvent> hint = parse_line("E5:3 A5:3 C6:10 -:16 E5:3 G5:3 B5:10", 0);
        Voice bell = kBell;
        bell.vol = 26;
        melody(p, bell, hint);
    } else {
        hats(p, rep4("g.x.g.x.g.x.g.x."));
        crash(p, 0, 32);
    }
    return p;
}

struct Song {
    std::vector<Pattern> patterns;
    std::vector<int> order;
    int loop_to = 0;  // order position the last pattern jumps back to
};

// Every order position has a pattern of its own: nothing is replayed as it
// was. The second figure of each is its level in the song's arc.
Song compose()
{
    Song s;
    auto add = [&s](Pattern p, double level) {
        gain(p, level);
        s.patterns.push_back(p);
        s.order.push_back(static_cast<int>(s.patterns.size() - 1));
    };
    add(intro_swell(), 1.0);
    add(intro_arps(), 1.0);
    add(build_a(), 1.0);
    add(build_b(), 1.0);
    s.loop_to = static_cast<int>(s.order.size());
    add(theme_a(false), 0.85);
    add(theme_b(false), 0.85);
    add(theme_a(true), 0.92);
    add(theme_b(true), 0.92);
    add(variation(kVerse1, kVariation1, false, false), 0.95);
    add(variation(kVerse2, kVariation2, false, true), 0.95);
    add(variation(kVerse1, kVariation1, true, false), 1.0);
    add(variation(kVerse2, kVariation2, true, true), 1.0);
    add(bridge(kBridge1, kBridgeTune1, 0), 0.75);
    add(bridge(kBridge2, kBridgeTune2, 1), 0.75);
    add(bridge(kBridge1, kBridgeTune1, 2), 0.85);
    add(bridge(kBridge2, kBridgeTune2, 3), 0.95);
    add(theme_return(kVerse1, kTheme1, true), 1.0);
    add(theme_return(kVerse2, kTheme2, false), 1.0);
    add(theme_counter(kVerse1, kTheme1, kCounter1, false), 1.0);
    add(theme_counter(kVerse2, kTheme2, kCounter2, true), 1.0);
    // the breakdown: the drums and the bass drop out, the rest falls back
    add(breakdown(kVerse1, kBreakTune1, false), 0.5);
    add(breakdown(kVerse2, kBreakTune2, true), 0.55);
    // the climb is already a whole tone up, in B minor, and ends on its dominant
    Pattern climb1 = climb(kBridge1, kBridgeTune1, false);
    transpose(climb1, 2);
    add(climb1, 0.75);
    Pattern climb2 = climb(kBridge2, kBridgeTune2, true);
    transpose(climb2, 2);
    add(climb2, 0.9);
    add(lifted(kVerse1, kTheme1, 0), 1.15);
    add(lifted(kVerse2, kTheme2, 0), 1.15);
    add(lifted(kVerse1, kTheme1, 1), 1.15);
    add(lifted(kVerse2, kTheme2, 1), 1.15);
    add(lifted(kVerse2, kVariation2, 2), 1.15);
    add(lifted(kVerse1, kVariation1, 3), 1.15);  // ends on A major, the way home
    add(outro(), 1.0);
    add(outro_thin(), 0.85);
    add(interlude(false), 0.55);
    add(interlude(true), 0.7);
    add(regroove(0), 0.8);
    add(regroove(1), 0.9);
    add(regroove(2), 0.95);
    put_fx(s.patterns.back(), kRows - 1, CH_FX, 'B', s.loop_to);
    return s;
}

// ------------------------------------------------------------------ S3M writer

void put8(std::vector<uint8_t>& b, size_t at, int v) { b[at] = static_cast<uint8_t>(v); }

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

void put_str(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t max)
{
    for (size_t i = 0; i < s.size() && i < max; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

// Grows the file to the next 16-byte boundary and returns that offset.
size_t align16(std::vector<uint8_t>& b)
{
    b.resize(round_up(b.size(), 16), 0);
    return b.size();
}

int s3m_note(int note)
{
    if (note == kCut || note == kNoNote) return note;
    return (note / 12) << 4 | (note % 12);
}

std::vector<uint8_t> pack_pattern(const Pattern& p)
{
    std::vector<uint8_t> out(2, 0);
    for (int r = 0; r < kRows; ++r) {
        for (int ch = 0; ch < kChannels; ++ch) {
            const Cell& c = p.cell[r][ch];
            int what = ch;
            if (c.note != kNoNote || c.ins) what |= 32;
            if (c.vol >= 0) what |= 64;
            if (c.cmd) what |= 128;
            if (what == ch) continue;
            out.push_back(static_cast<uint8_t>(what));
            if (what & 32) {
                out.push_back(static_cast<uint8_t>(s3m_note(c.note)));
                out.push_back(static_cast<uint8_t>(c.ins));
            }
            if (what & 64) out.push_back(static_cast<uint8_t>(c.vol));
            if (what & 128) {
                out.push_back(static_cast<uint8_t>(c.cmd - 'A' + 1));
                out.push_back(static_cast<uint8_t>(c.info));
            }
        }
        out.push_back(0);
    }
    put16(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> write_s3m(const Song& song, const std::vector<Sample>& samples)
{
    const size_t header = 96;
    size_t orders = song.order.size() + 1;  // at least one end marker,
    orders += orders % 2;                   // and an even count
    const size_t ins = samples.size();
    const size_t pats = song.patterns.size();

    std::vector<uint8_t> b(header + orders + 2 * ins + 2 * pats + 32, 0);
    put_str(b, 0, "QUORVAN intro", 28);
    put8(b, 28, 0x1a);
    put8(b, 29, 16);                 // type: ST3 module
    put16(b, 32, static_cast<uint32_t>(orders));
    put16(b, 34, static_cast<uint32_t>(ins));
    put16(b, 36, static_cast<uint32_t>(pats));
    put16(b, 38, 0);                 // flags
    put16(b, 40, 0x1320);            // Scream Tracker 3.20
    put16(b, 42, 2);                 // unsigned samples
    put_str(b, 44, "SCRM", 4);
    put8(b, 48, 56);                 // global volume: leaves headroom for the loudest hits
    put8(b, 49, 6);                  // speed
    put8(b, 50, 128);                // tempo
    put8(b, 51, 0x80 | 48);          // stereo, master volume 48
    put8(b, 52, 16);
    put8(b, 53, 252);                // panning table follows
    for (int ch = 0; ch < 32; ++ch)
        put8(b, 64 + ch, ch < kChannels ? (ch % 2 ? 8 + ch / 2 : ch / 2) : 255);
    for (size_t i = 0; i < orders; ++i)
        put8(b, header + i, i < song.order.size() ? song.order[i] : 255);
    size_t ins_ptrs = header + orders;
    size_t pat_ptrs = ins_ptrs + 2 * ins;
    size_t pan_table = pat_ptrs + 2 * pats;
    for (int ch = 0; ch < kChannels; ++ch) put8(b, pan_table + ch, 0x20 | kPan[ch]);

    std::vector<size_t> ins_at(ins);
    for (size_t i = 0; i < ins; ++i) {
        ins_at[i] = align16(b);
        put16(b, ins_ptrs + 2 * i, static_cast<uint32_t>(ins_at[i] >> 4));
        b.resize(b.size() + 80, 0);
    }
    for (size_t i = 0; i < pats; ++i) {
        size_t at = align16(b);
        put16(b, pat_ptrs + 2 * i, static_cast<uint32_t>(at >> 4));
        std::vector<uint8_t> packed = pack_pattern(song.patterns[i]);
        b.insert(b.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < ins; ++i) {
        const Sample& s = samples[i];
        size_t data_at = align16(b);
        size_t h = ins_at[i];
        put8(b, h, 1);  // PCM sample
        put_str(b, h + 1, s.name.substr(0, 8) + ".raw", 12);
        put8(b, h + 13, static_cast<int>((data_at >> 4) >> 16));
        put16(b, h + 14, static_cast<uint32_t>((data_at >> 4) & 0xffff));
        put32(b, h + 16, static_cast<uint32_t>(s.wave.size()));
        put32(b, h + 20, s.loop ? s.loop_start : 0);
        put32(b, h + 24, s.loop ? s.loop_end : 0);
        put8(b, h + 28, s.volume);
        put8(b, h + 31, (s.loop ? 1 : 0) | (s.bits16 ? 4 : 0));
        put32(b, h + 32, s.c2spd);
        put_str(b, h + 48, s.name, 28);
        put_str(b, h + 76, "SCRS", 4);
        for (double v : s.wave) {
            if (s.bits16) {
                // unsigned, little-endian, as the header's sample format says
                long q = std::max(1L, std::min(65535L, std::lround(v * 32767.0) + 32768));
                b.push_back(static_cast<uint8_t>(q & 0xff));
                b.push_back(static_cast<uint8_t>(q >> 8));
            } else {
                long q = std::lround(v * 127.0) + 128;
                b.push_back(static_cast<uint8_t>(std::max(1L, std::min(255L, q))));
            }
        }
    }
    align16(b);
    return b;
}

// ------------------------------------------------------------------ checks

// One pass of the scroll message: 823 characters, 20 frames each at 60 frames/s.
const double kPassSeconds = 823 * 20 / 60.0;

struct Verdict {
    bool ok = true;
    void check(bool good, const char* what, const std::string& figure, const char* bound)
    {
        std::printf("  %-38s %-24s %s%s\n", what, figure.c_str(), good ? "ok, " : "FAILS: ", bound);
        ok = ok && good;
    }
};

std::string fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string clock_time(double seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%05.2f", static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
    return buf;
}

// Plays the module as the intro would and prints its figures; false when one
// is out of bounds. With the song at hand, its own layout is checked too.
bool check_module(const std::vector<uint8_t>& file, const Song* song)
{
    std::string error;
    Render mix;
    // well past a pass, and on for half a minute after the jump back
    if (!render_module(file, 2 * kPassSeconds, 30, -1, false, mix, error)) {
        std::fprintf(stderr, "gen_music: %s\n", error.c_str());
        return false;
    }
    Verdict v;
    const bool loops = mix.loop_at >= 0;
    const double body_end = loops ? mix.loop_at : static_cast<double>(mix.count()) / kMixRate;
    std::printf("  (a pass of the message lasts %s)\n", clock_time(kPassSeconds).c_str());
    v.check(body_end >= kPassSeconds, loops ? "time to the jump back" : "length (no jump back)",
            clock_time(body_end), "at least one pass of the message");
    v.check(loops && !mix.ended && mix.loop_to > 0 && mix.order_start[mix.loop_to] > 0,
            "jumps back into its body", loops ? "to order " + std::to_string(mix.loop_to) + " at " +
            clock_time(mix.order_start[mix.loop_to]) : "never", "past the opening");
    if (song) v.check(mix.loop_to == song->loop_to, "jumps to the first chorus",
                      "order " + std::to_string(mix.loop_to), "as composed");

    int peak = 0;
    for (int16_t x : mix.frames) peak = std::max(peak, std::abs(static_cast<int>(x)));
    v.check(peak <= 31000, "peak", fmt("%.2f dBFS", 20 * std::log10(peak / 32768.0)), "below -0.5 dBFS");

    std::vector<double> all = level_curve(mix, 0, static_cast<double>(mix.count()) / kMixRate);
    double quietest = all.empty() ? -200 : *std::min_element(all.begin(), all.end());
    v.check(quietest >= -40, "quietest 3 s, across the jump", fmt("%.1f dBFS", quietest), "above -40 dBFS");
    std::vector<double> body = level_curve(mix, 30, body_end);
    double p95 = percentile(body, 0.95), p10 = percentile(body, 0.10);
    v.check(p95 - p10 >= 4, "3 s levels after 0:30, 95th - 10th",
            fmt("%.1f", p95) + fmt(" - %.1f", p10) + fmt(" = %.1f dB", p95 - p10), "at least 4 dB apart");
    double low = band_share(mix, 30, body_end, 0, 200);
    v.check(low <= 0.40, "energy below 200 Hz", fmt("%.1f %%", 100 * low), "at most 40 %");

    // Each channel alone, through the first pass and over the jump back.
    const double solo_seconds = body_end + 10;
    int cut_total = 0;
    std::string cut_where;
    for (int ch = 0; ch < kChannels; ++ch) {
        Render solo;
        if (!render_module(file, solo_seconds, -1, ch, false, solo, error)) return false;
        std::vector<double> cuts = cut_offs(solo, 300);
        cut_total += static_cast<int>(cuts.size());
        for (size_t i = 0; i < cuts.size() && i < 2; ++i)
            cut_where += " ch" + std::to_string(ch) + "@" + clock_time(cuts[i]);
        if (ch == CH_KICK || ch == CH_BASS)
            v.check(std::fabs(left_right_db(solo)) <= 0.5, ch == CH_KICK ? "kick, left against right" :
                    "bass, left against right", fmt("%+.2f dB", left_right_db(solo)), "centred within 0.5 dB");
        if (ch == CH_BASS) {
            Render smooth;
            if (!render_module(file, solo_seconds, -1, ch, true, smooth, error)) return false;
            double extra = energy_above_db(solo, 0, body_end, 7000) - energy_above_db(smooth, 0, body_end, 7000);
            v.check(extra <= 6, "bass above 7 kHz, against interpolated", fmt("%+.1f dB", extra), "at most 6 dB more");
        }
    }
    v.check(cut_total == 0, "notes cut off while sounding", std::to_string(cut_total) + cut_where, "none");

    if (song) {
        bool unique = true;
        for (size_t i = 0; i < song->patterns.size(); ++i)
            for (size_t j = i + 1; j < song->patterns.size(); ++j)
                unique = unique && pack_pattern(song->patterns[i]) != pack_pattern(song->patterns[j]);
        std::vector<int> order = song->order;
        std::sort(order.begin(), order.end());
        unique = unique && std::adjacent_find(order.begin(), order.end()) == order.end();
        v.check(unique, "patterns, each played once", std::to_string(song->patterns.size()), "none alike");
        // On a small speaker the bass is heard by its own attack: off the kick.
        int bass_notes = 0, on_kick = 0;
        for (const Pattern& p : song->patterns)
            for (int r = 0; r < kRows; ++r) {
                const Cell& b = p.cell[r][CH_BASS];
                if (b.ins != BASS || b.note == kCut) continue;
                ++bass_notes;
                on_kick += p.cell[r][CH_KICK].ins == KICK;
            }
        double share = bass_notes ? static_cast<double>(on_kick) / bass_notes : 0;
        v.check(share <= 0.1, "bass notes struck with a kick", fmt("%.1f %%", 100 * share), "at most 10 %");
        // The arpeggios keep out of the lead's register.
        std::vector<int> lead, arp;
        for (const Pattern& p : song->patterns)
            for (int r = 0; r < kRows; ++r) {
                const Cell& l = p.cell[r][CH_LEAD];
                if (l.ins == LEAD && l.note != kCut) lead.push_back(l.note);
                for (int ch : {CH_ARP, CH_ARP2}) {
                    const Cell& a = p.cell[r][ch];
                    if ((a.ins == PLUCK || a.ins == CHIP) && a.note != kCut) arp.push_back(a.note);
                }
            }
        std::sort(lead.begin(), lead.end());
        std::sort(arp.begin(), arp.end());
        int apart = lead.empty() || arp.empty() ? 0 : lead[lead.size() / 2] - arp[arp.size() / 2];
        v.check(apart >= 10, "arpeggios below the lead (medians)", std::to_string(apart) + " semitones",
                "at least 10");
    }
    if (error.empty() && !v.ok) std::fprintf(stderr, "gen_music: the module is out of bounds (see above)\n");
    return v.ok;
}

bool read_bytes(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--measure") {
        std::vector<uint8_t> file;
        if (!read_bytes(argv[2], file)) {
            std::fprintf(stderr, "gen_music: cannot read %s\n", argv[2]);
            return 1;
        }
        std::printf("%s:\n", argv[2]);
        return check_module(file, nullptr) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.s3m | --measure IN.s3m\n", argv[0]);
        return 2;
    }
    std::vector<Sample> samples = make_instruments();
    for (const Sample& s : samples) {
        if (s.wave.size() * (s.bits16 ? 2 : 1) > 64000) {
            std::fprintf(stderr, "gen_music: sample '%s' exceeds 64000 bytes\n", s.name.c_str());
            return 1;
        }
    }
    Song song = compose();
    std::vector<uint8_t> file = write_s3m(song, samples);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "gen_music: cannot write %s\n", argv[1]);
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "gen_music: write error on %s\n", argv[1]);
        return 1;
    }
    // Written first, so that a module out of bounds can still be listened to.
    std::printf("%s:\n", argv[1]);
    return check_module(file, &song) ? 0 : 1;
}
