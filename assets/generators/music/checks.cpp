#include "checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fx/wave.h"
#include "held_notes.h"
#include "music_measure.h"
#include "reference_render.h"
#include "s3m_writer.h"

namespace {

// One pass of the scroll message.
const double kPassSeconds = MESSAGE_PASS_SECONDS;

struct Verdict {
  bool ok = true;
  void check(bool good, const char* what, const std::string& figure, const char* bound) {
    std::printf("  %-38s %-24s %s%s\n", what, figure.c_str(), good ? "ok, " : "FAILS: ", bound);
    ok = ok && good;
  }
};

std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string clock_time(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%05.2f", static_cast<int>(seconds) / 60,
                std::fmod(seconds, 60.0));
  return buf;
}

// Share of a note's energy above the mixer's band, which it folds back.
const double kFoldedBound = -40;
// How far one order position may lean to a side, in dB.
const double kLeanBound = 1.5;
// Speed 6, tempo 128: six ticks of 2.5 / 128 s.
const double kRowSeconds = 6 * 2.5 / 128;
// A row alone on a channel is silent below this RMS level, in dBFS.
const double kSilentDb = -60;

// Share of a render's energy at 7 kHz and above, in dB, over [from_s, to_s).
double top_share_db(const Render& r, double from_s, double to_s) {
  return 10 * std::log10(band_share(r, from_s, to_s, 7000, kMixRate / 2.0) + 1e-20);
}

// The pitched voices, by channel, and how far above the interpolating
// render each may go at 7 kHz and above (its share of its own energy): 6 dB
// for every one. The mixer's nearest-sample error falls with the rate
// a sample plays at and all but vanishes where its step is a whole number
// (the pluck's samples, one a pitch class), but the player's whole periods
// must put every note within 10 cents, and a voice that glides keeps one
// sample for all its notes. The reference's own error moves with the steps
// too, by as much as 13 dB between tunings of a pad. The bell doubling the
// lead alternates between the pluck's two channels, or the echo's and the
// chip's.
struct VoiceBound {
  int ch;
  const char* name;
  double db;
};
const VoiceBound kVoiceBounds[] = {
    {CH_BASS, "bass", 6},
    {CH_LEAD, "lead and bell", 6},
    {CH_ECHO, "echo and bell", 6},
    {CH_PAD1, "pad, left", 6},
    {CH_PAD2, "pad, centre", 6},
    {CH_PAD3, "pad, right", 6},
    {CH_ARP, "pluck and bell", 6},
    {CH_ARP2, "chip, echo and bell", 6},
    {CH_ARP_B, "pluck and bell, second", 6},
};
// The bass against libmikmod's own interpolating mixer; the mark is 6 dB.
const double kBassOverInterpBound = 7;
// Cents a note may sound off its pitch in the intro's player.
const double kDetuneBound = 10;
// Cents a bell may sound off a pad it rings over on the same pitch class.
const double kTogetherBound = 3;
// A 7.5-s pattern's 7-11 kHz share against the interpolating render.
const double kPatternExcessBound = 4;

std::string times_of(const std::vector<double>& times, size_t most) {
  std::string out;
  for (size_t i = 0; i < times.size() && i < most; ++i) out += " " + clock_time(times[i]);
  if (times.size() > most) out += " ...";
  return out;
}

// First row of each channel on which the pattern plays it: a note, a volume
// or an effect. Before it, whatever sounds there was left by an earlier
// pattern; kRows when the pattern leaves the channel alone.
int first_played_row(const Pattern& p, int ch) {
  for (int r = 0; r < kRows; ++r) {
    const Cell& c = p.cell[r][ch];
    if (c.note != kNoNote || c.ins || c.vol >= 0 || c.cmd) return r;
  }
  return kRows;
}

// Start times of the rows on which channel `ch`, rendered alone, sounds a
// looping instrument that its pattern does not play: a note left over from
// an earlier pattern, which would hold on for ever. One-shot instruments
// ring out by themselves and may cross into the next pattern.
std::vector<double> hanging_rows(const Render& solo, const Song& song,
                                 const std::vector<Sample>& samples, int ch) {
  std::vector<double> found;
  const size_t row_frames = static_cast<size_t>(kMixRate * kRowSeconds) + 64;
  int sounding = 0;  // instrument last struck on the channel
  for (size_t i = 0; i + 1 < solo.rows.size(); ++i) {
    const Render::Row& row = solo.rows[i];
    if (row.pos < 0 || row.pos >= static_cast<int>(song.order.size())) continue;
    const Pattern& p = song.patterns[song.order[row.pos]];
    if (row.row >= first_played_row(p, ch)) {
      const Cell& c = p.cell[row.row][ch];
      if (c.ins > 0) sounding = c.ins;
      continue;
    }
    if (sounding <= 0 || !samples[sounding - 1].loop) continue;
    // Rows are timed to the mixer's chunks: one is left out at each end.
    // At the jump back the player names the new position during the
    // last row of the old one: only a row's length at its end counts.
    const size_t slop = 64;
    size_t n = solo.rows[i + 1].frame - row.frame;
    size_t at = row.frame + (n > row_frames ? n - row_frames : 0);
    n = std::min(n, row_frames);
    if (n <= 2 * slop) continue;
    if (rms_db(solo, at + slop, n - 2 * slop) > kSilentDb)
      found.push_back(static_cast<double>(row.frame) / kMixRate);
  }
  return found;
}

// The note on each row of the score that folds most of its instrument's
// energy back into the mixer's band; `where` tells which.
double worst_fold(const Song& song, const std::vector<Sample>& samples, std::string& where,
                  std::vector<double>& per_ins) {
  double worst = -200;
  per_ins.assign(samples.size(), -200);
  for (size_t pos = 0; pos < song.order.size(); ++pos) {
    const Pattern& p = song.patterns[song.order[pos]];
    for (int ch = 0; ch < kChannels; ++ch) {
      int ins = 0;
      for (int r = 0; r < kRows; ++r) {
        const Cell& c = p.cell[r][ch];
        if (c.ins) ins = c.ins;
        if (ins <= 0 || c.note == kNoNote || c.note == kCut) continue;
        const Sample& s = samples[ins - 1];
        double rate = in_tune_c2spd(s) * std::pow(2.0, (c.note - 48) / 12.0);
        double fold = folded_db(s.wave, rate);
        double& mine = per_ins[base_ins(samples, ins) - 1];
        mine = std::max(mine, fold);
        if (fold > worst) {
          worst = fold;
          where = s.name + " note " + std::to_string(c.note) + ", order " + std::to_string(pos);
        }
      }
    }
  }
  return worst;
}

// How far from its note each note of the first pass sounds, in cents, as
// the intro's player plays it: S3M periods are whole numbers, so a sample
// played fast (many samples a cycle, a high note) lands between them and
// sounds sharp, and past the shortest period it sticks at one pitch. A
// glide's target is read where the glide has arrived: on the first row after
// it that leaves the pitch alone as the row starts (a volume slide, or an
// arpeggio, whose first tick plays the note itself); `glides` counts
// those read and `unread` those whose next note or effect came first.
// Delayed notes are left out: their rate is not the note's yet.
double worst_detune(const Render& mix, const Song& song, const std::vector<Sample>& samples,
                    double body_end, std::string& where, std::vector<double>& per_ins, int& glides,
                    int& unread) {
  double worst = 0;
  glides = unread = 0;
  per_ins.assign(samples.size(), 0);
  int last_ins[kChannels] = {};
  auto cell_at = [&](size_t i, int ch) -> const Cell* {
    const Render::Row& row = mix.rows[i];
    if (row.pos < 0 || row.pos >= static_cast<int>(song.order.size())) return nullptr;
    return &song.patterns[song.order[row.pos]].cell[row.row][ch];
  };
  for (size_t i = 0; i < mix.rows.size(); ++i) {
    const Render::Row& row = mix.rows[i];
    if (static_cast<double>(row.frame) / kMixRate >= body_end) break;
    for (int ch = 0; ch < kChannels && ch < mix.channels; ++ch) {
      const Cell* cp = cell_at(i, ch);
      if (!cp) continue;
      const Cell& c = *cp;
      if (c.ins) last_ins[ch] = c.ins;
      if (c.note == kNoNote || c.note == kCut || last_ins[ch] <= 0 || c.cmd == 'S') continue;
      size_t at = i;
      if (c.cmd == 'G') {
        at = i + 1;
        const Cell* next = nullptr;
        while (at < mix.rows.size() && (next = cell_at(at, ch)) && next->note == kNoNote &&
               next->cmd == 'G')
          ++at;
        if (at >= mix.rows.size() || !next || next->note != kNoNote ||
            (next->cmd != 0 && next->cmd != 'D' && next->cmd != 'J')) {
          ++unread;
          continue;
        }
        ++glides;
      }
      const Sample& s = samples[last_ins[ch] - 1];
      double want = in_tune_c2spd(s) * std::pow(2.0, (c.note - 48) / 12.0);
      uint32_t got = mix.rates[at * mix.channels + ch];
      double cents = got ? 1200 * std::log2(got / want) : -1200;
      double& mine = per_ins[base_ins(samples, last_ins[ch]) - 1];
      if (std::fabs(cents) > std::fabs(mine)) mine = cents;
      if (std::fabs(cents) > std::fabs(worst)) {
        worst = cents;
        where = s.name + (c.cmd == 'G' ? " glide to " : " note ") + std::to_string(c.note) +
                ", order " + std::to_string(row.pos);
      }
    }
  }
  return worst;
}

}  // namespace

bool check_module(const std::vector<uint8_t>& file, const Song* song,
                  const std::vector<Sample>* samples) {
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
          "jumps back into its body",
          loops ? "to order " + std::to_string(mix.loop_to) + " at " +
                      clock_time(mix.order_start[mix.loop_to])
                : "never",
          "past the opening");
  if (song)
    v.check(mix.loop_to == song->loop_to, "jumps to the first chorus",
            "order " + std::to_string(mix.loop_to), "as composed");

  int peak = 0;
  for (int16_t x : mix.frames) peak = std::max(peak, std::abs(static_cast<int>(x)));
  v.check(peak <= 31000, "peak", fmt("%.2f dBFS", 20 * std::log10(peak / 32768.0)),
          "below -0.5 dBFS");

  std::vector<double> all = level_curve(mix, 0, static_cast<double>(mix.count()) / kMixRate);
  double quietest = all.empty() ? -200 : *std::min_element(all.begin(), all.end());
  v.check(quietest >= -40, "quietest 3 s, across the jump", fmt("%.1f dBFS", quietest),
          "above -40 dBFS");
  std::vector<double> body = level_curve(mix, 30, body_end);
  double p95 = percentile(body, 0.95), p10 = percentile(body, 0.10);
  v.check(p95 - p10 >= 4, "3 s levels after 0:30, 95th - 10th",
          fmt("%.1f", p95) + fmt(" - %.1f", p10) + fmt(" = %.1f dB", p95 - p10),
          "at least 4 dB apart");
  double low = band_share(mix, 30, body_end, 0, 200);
  v.check(low <= 0.40, "energy below 200 Hz", fmt("%.1f %%", 100 * low), "at most 40 %");
  // a handheld's speaker plays nothing down there: it only costs headroom
  double deaf = band_share(mix, 30, body_end, 20, 60);
  v.check(deaf <= 0.10, "energy at 20-60 Hz", fmt("%.1f %%", 100 * deaf), "at most 10 %");

  // Clicks in the mix, through the first pass and over the jump back.
  std::vector<double> mix_clicks = clicks(mix, 0, static_cast<double>(mix.count()) / kMixRate);
  v.check(mix_clicks.empty(), "clicks (2nd difference >= 10x RMS, 400)",
          std::to_string(mix_clicks.size()) + times_of(mix_clicks, 5), "none");
  // Smaller ones, which show in the quiet parts: a volume slide's ticks,
  // a drum's hard onset, a bass note struck out of silence.
  std::vector<double> soft_clicks =
      clicks(mix, 0, static_cast<double>(mix.count()) / kMixRate, 6, 400);
  v.check(soft_clicks.empty(), "clicks (2nd difference >= 6x RMS, 400)",
          std::to_string(soft_clicks.size()) + times_of(soft_clicks, 5), "none");

  // What the mixer adds between 7 and 11 kHz against the interpolating
  // one, a figure only: most of it is the drums' top, which interpolation
  // dulls. What folds back is checked note by note below.
  Render smooth_mix;
  if (!render_module(file, 2 * kPassSeconds, 30, -1, true, smooth_mix, error)) return false;
  std::printf(
      "  (mix against interpolated: %+.1f dB at 7-9 kHz, %+.1f dB at 9-11 kHz)\n",
      band_db(mix, 0, body_end, 7000, 9000) - band_db(smooth_mix, 0, body_end, 7000, 9000),
      band_db(mix, 0, body_end, 9000, 11000) - band_db(smooth_mix, 0, body_end, 9000, 11000));

  // Against libopenmpt's interpolating mixer, pattern by pattern over the
  // first pass: what the intro's mixer adds at 7-11 kHz is its error.
  Render reference;
  if (!render_reference(file, body_end, -1, reference, error)) {
    std::fprintf(stderr, "gen_music: %s\n", error.c_str());
    return false;
  }
  double worst_excess = -200;
  int worst_excess_pos = -1;
  for (size_t pos = 0; pos < mix.order_start.size(); ++pos) {
    double from = mix.order_start[pos];
    double to = pos + 1 < mix.order_start.size() ? mix.order_start[pos + 1] : body_end;
    if (from < 0 || to <= from) continue;
    double excess = 10 * std::log10(band_share(mix, from, to, 7000, 11000) + 1e-20) -
                    10 * std::log10(band_share(reference, from, to, 7000, 11000) + 1e-20);
    if (excess > worst_excess) {
      worst_excess = excess;
      worst_excess_pos = static_cast<int>(pos);
    }
  }
  v.check(worst_excess <= kPatternExcessBound, "pattern's 7-11 kHz over interpolated",
          fmt("%+.1f dB", worst_excess) + " (order " + std::to_string(worst_excess_pos) + ")",
          "at most +4 dB");

  if (song && samples) {
    std::string where;
    std::vector<double> per_ins;
    double fold = worst_fold(*song, *samples, where, per_ins);
    std::string each;
    for (size_t i = 0; i < per_ins.size(); ++i)
      if (per_ins[i] > -200) each += " " + (*samples)[i].name + fmt(" %.0f", per_ins[i]);
    std::printf("  (folded, worst note of each:%s dB)\n", each.c_str());
    v.check(fold <= kFoldedBound, "energy folded above 11 kHz, worst note",
            fmt("%.1f dB", fold) + " (" + where + ")", "at most -40 dB");
  }

  if (song && samples) {
    std::string where, each;
    std::vector<double> per_ins;
    int glides = 0, unread = 0;
    double cents = worst_detune(mix, *song, *samples, body_end, where, per_ins, glides, unread);
    for (size_t i = 0; i < per_ins.size(); ++i)
      if (per_ins[i] != 0) each += " " + (*samples)[i].name + fmt(" %+.0f", per_ins[i]);
    std::printf("  (out of tune, worst note of each:%s cents; %d glide targets read, %d not)\n",
                each.c_str(), glides, unread);
    v.check(std::fabs(cents) <= kDetuneBound, "note furthest out of tune",
            fmt("%+.1f cents", cents) + " (" + where + ")", "within 10 cents");

    // Voices on one pitch class together beat if they are apart. The bells
    // ring over the pads: their tunings are searched together and held to
    // kTogetherBound; across any two voices it is a figure.
    std::vector<Unison> pairs = unisons(mix, *song, *samples, body_end);
    std::vector<double> bells_pads;
    double worst_pair = 0;
    std::string worst_where;
    for (const Unison& u : pairs) {
      bool bell_pad =
          (is_bell(u.a_ins) && is_pad(u.b_ins)) || (is_pad(u.a_ins) && is_bell(u.b_ins));
      if (bell_pad) bells_pads.push_back(is_bell(u.a_ins) ? u.cents : -u.cents);
      if (std::fabs(u.cents) > std::fabs(worst_pair)) {
        worst_pair = u.cents;
        worst_where = (*samples)[u.a_ins - 1].name + " vs " + (*samples)[u.b_ins - 1].name +
                      " at " + clock_time(u.seconds);
      }
    }
    double bells_worst = 0;
    for (double c : bells_pads)
      if (std::fabs(c) > std::fabs(bells_worst)) bells_worst = c;
    std::printf("  (on one pitch class together, any two voices: %zu, furthest %+.1f cents, %s)\n",
                pairs.size(), worst_pair, worst_where.c_str());
    v.check(!bells_pads.empty() && std::fabs(bells_worst) <= kTogetherBound,
            "bells against pads, one pitch class",
            std::to_string(bells_pads.size()) +
                fmt(", median %+.1f", bells_pads.empty() ? 0.0 : percentile(bells_pads, 0.5)) +
                fmt(", furthest %+.1f cents", bells_worst),
            "within 3 cents");
  }

  // Balance of each order position on its first play.
  double worst_lean = 0;
  int worst_pos = -1;
  for (size_t pos = 0; pos + 1 < mix.order_start.size(); ++pos) {
    if (mix.order_start[pos] < 0 || mix.order_start[pos + 1] < 0) continue;
    double lean = left_right_db(mix, mix.order_start[pos], mix.order_start[pos + 1]);
    if (std::fabs(lean) > std::fabs(worst_lean)) {
      worst_lean = lean;
      worst_pos = static_cast<int>(pos);
    }
  }
  v.check(std::fabs(worst_lean) <= kLeanBound, "order position leaning most to a side",
          "order " + std::to_string(worst_pos) + fmt(" %+.1f dB", worst_lean), "within 1.5 dB");

  // Each channel alone, through the first pass and over the jump back.
  const double solo_seconds = body_end + 30;
  int cut_total = 0;
  std::string cut_where;
  int hanging_total = 0;
  std::string hanging_where;
  int step_total = 0;
  std::string step_where;
  std::vector<PartialSplit> ours_split, theirs_split;
  for (int ch = 0; ch < kChannels; ++ch) {
    Render solo;
    if (!render_module(file, solo_seconds, -1, ch, false, solo, error)) return false;
    std::vector<double> jumps = steps(solo, 0, solo_seconds);
    step_total += static_cast<int>(jumps.size());
    for (size_t i = 0; i < jumps.size() && i < 2; ++i)
      step_where += " ch" + std::to_string(ch) + "@" + clock_time(jumps[i]);
    for (const VoiceBound& b : kVoiceBounds) {
      if (b.ch != ch) continue;
      Render smooth;
      if (!render_reference(file, body_end, ch, smooth, error)) {
        std::fprintf(stderr, "gen_music: %s\n", error.c_str());
        return false;
      }
      if (song && samples) {
        add_partial_split(solo, *song, *samples, ch, body_end, ours_split);
        add_partial_split(smooth, *song, *samples, ch, body_end, theirs_split);
      }
      double ours = top_share_db(solo, 0, body_end), theirs = top_share_db(smooth, 0, body_end);
      std::string what = std::string(b.name) + " above 7 kHz, vs interpolated";
      v.check(ours - theirs <= b.db, what.c_str(), fmt("%.1f", ours) + fmt(" vs %.1f dB", theirs),
              fmt("at most %.1f dB more", b.db).c_str());
    }
    std::vector<double> cuts = cut_offs(solo, 300);
    cut_total += static_cast<int>(cuts.size());
    for (size_t i = 0; i < cuts.size() && i < 2; ++i)
      cut_where += " ch" + std::to_string(ch) + "@" + clock_time(cuts[i]);
    if (song && samples) {
      std::vector<double> hangs = hanging_rows(solo, *song, *samples, ch);
      hanging_total += static_cast<int>(hangs.size());
      if (!hangs.empty()) hanging_where += " ch" + std::to_string(ch) + times_of(hangs, 1);
    }
    if (ch == CH_KICK || ch == CH_BASS)
      v.check(std::fabs(left_right_db(solo)) <= 0.5,
              ch == CH_KICK ? "kick, left against right" : "bass, left against right",
              fmt("%+.2f dB", left_right_db(solo)), "centred within 0.5 dB");
    if (ch == CH_BASS) {
      Render smooth;
      if (!render_module(file, solo_seconds, -1, ch, true, smooth, error)) return false;
      double extra =
          energy_above_db(solo, 0, body_end, 7000) - energy_above_db(smooth, 0, body_end, 7000);
      v.check(extra <= kBassOverInterpBound, "bass above 7 kHz, against interpolated",
              fmt("%+.1f dB", extra), fmt("at most %.0f dB more", kBassOverInterpBound).c_str());
    }
  }
  if (song && samples) {
    // The side tones the nearest sample puts between a voice's partials: a
    // figure only (see held_notes.h).
    auto off_db = [](const PartialSplit& p) {
      return p.on + p.off > 0 ? 10 * std::log10(p.off / (p.on + p.off) + 1e-20) : -200;
    };
    std::string each;
    for (size_t i = 0; i < ours_split.size() && i < theirs_split.size(); ++i) {
      const int ins = static_cast<int>(i) + 1;
      if (ours_split[i].on + ours_split[i].off <= 0 || base_ins(*samples, ins) != ins) continue;
      each += " " + (*samples)[i].name + fmt(" %.1f", off_db(ours_split[i])) +
              fmt("/%.1f", off_db(theirs_split[i]));
    }
    std::printf("  (held notes off their partials, ours/interpolated:%s dB)\n", each.c_str());
  }
  if (song && samples)
    v.check(hanging_total == 0, "rows a voice hangs on, unplayed",
            std::to_string(hanging_total) + hanging_where, "none");
  v.check(cut_total == 0, "notes cut off while sounding", std::to_string(cut_total) + cut_where,
          "none");
  v.check(step_total == 0, "steps of -30 dBFS, a channel alone",
          std::to_string(step_total) + step_where, "none but attacks");

  if (song) {
    bool unique = true;
    for (size_t i = 0; i < song->patterns.size(); ++i)
      for (size_t j = i + 1; j < song->patterns.size(); ++j)
        unique = unique && pack_pattern(song->patterns[i]) != pack_pattern(song->patterns[j]);
    std::vector<int> order = song->order;
    std::sort(order.begin(), order.end());
    unique = unique && std::adjacent_find(order.begin(), order.end()) == order.end();
    v.check(unique, "patterns, each played once", std::to_string(song->patterns.size()),
            "none alike");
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
    v.check(share <= 0.1, "bass notes struck with a kick", fmt("%.1f %%", 100 * share),
            "at most 10 %");
    // The pluck breaks one triad a bar over two channels: the two halves
    // together keep to its three pitch classes.
    int worst_classes = 0;
    for (const Pattern& p : song->patterns)
      for (int bar = 0; bar < kRows / 16; ++bar) {
        bool used[12] = {};
        for (int r = bar * 16; r < bar * 16 + 16; ++r)
          for (int ch : {CH_ARP, CH_ARP_B}) {
            const Cell& c = p.cell[r][ch];
            if (base_ins(*samples, c.ins) == PLUCK && c.note != kCut) used[c.note % 12] = true;
          }
        worst_classes =
            std::max(worst_classes, static_cast<int>(std::count(used, used + 12, true)));
      }
    v.check(worst_classes <= 3, "pitch classes of a bar's pluck",
            std::to_string(worst_classes) + " at most", "one triad, 3");
    // The arpeggios keep out of the lead's register.
    std::vector<int> lead, arp;
    for (const Pattern& p : song->patterns)
      for (int r = 0; r < kRows; ++r) {
        const Cell& l = p.cell[r][CH_LEAD];
        if ((l.ins == LEAD || l.ins == LEAD_HI) && l.note != kCut) lead.push_back(l.note);
        for (int ch : {CH_ARP, CH_ARP_B, CH_ARP2}) {
          const Cell& a = p.cell[r][ch];
          int ins = base_ins(*samples, a.ins);
          if ((ins == PLUCK || ins == CHIP) && a.note != kCut) arp.push_back(a.note);
        }
      }
    std::sort(lead.begin(), lead.end());
    std::sort(arp.begin(), arp.end());
    int apart = lead.empty() || arp.empty() ? 0 : lead[lead.size() / 2] - arp[arp.size() / 2];
    v.check(apart >= 10, "arpeggios below the lead (medians)", std::to_string(apart) + " semitones",
            "at least 10");
  }
  if (error.empty() && !v.ok)
    std::fprintf(stderr, "gen_music: the module is out of bounds (see above)\n");
  return v.ok;
}
