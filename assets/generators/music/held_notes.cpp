#include "held_notes.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

const double kC4 = 261.6256;

double note_hz(int note) { return kC4 * std::pow(2.0, (note - 48) / 12.0); }

// The partials of each voice, as multiples of its note: the bells' two
// operators at 3.5 : 1 put them at |1 + 3.5 k|, the others are harmonic.
const std::vector<double>& partials_of(int ins) {
  static const std::vector<double> fm = [] {
    std::vector<double> m;
    for (int k = -8; k <= 8; ++k) m.push_back(std::fabs(1 + 3.5 * k));
    return m;
  }();
  static const std::vector<double> harmonic = [] {
    std::vector<double> m;
    for (int h = 1; h <= 64; ++h) m.push_back(h);
    return m;
  }();
  return is_bell(ins) ? fm : harmonic;
}

// The first frame of each (order position, row) as played.
std::map<std::pair<int, int>, size_t> row_frames(const Render& r) {
  std::map<std::pair<int, int>, size_t> at;
  for (const Render::Row& row : r.rows) at.emplace(std::make_pair(row.pos, row.row), row.frame);
  return at;
}

// Whether a cell leaves a sounding note alone: no note, no pitch effect.
bool leaves_alone(const Cell& c) {
  return c.note == kNoNote && (c.cmd == 0 || c.cmd == 'D') && !c.release;
}

}  // namespace

bool is_bell(int ins) { return ins == BELL || ins == BELL_HI || ins == BELL_LOW; }

bool is_pad(int ins) { return ins == PAD || ins == PAD_CENTRE || ins == PAD_RIGHT; }

void add_partial_split(const Render& solo, const Song& song, const std::vector<Sample>& samples,
                       int ch, double body_end, std::vector<PartialSplit>& per_ins) {
  per_ins.resize(samples.size());
  const std::map<std::pair<int, int>, size_t> at = row_frames(solo);
  // the first pass, row by row
  std::vector<std::pair<int, int>> rows;
  for (size_t pos = 0; pos < song.order.size(); ++pos)
    for (int r = 0; r < kRows; ++r) rows.emplace_back(static_cast<int>(pos), r);
  auto cell = [&](size_t i) -> const Cell& {
    return song.patterns[song.order[rows[i].first]].cell[rows[i].second][ch];
  };
  const size_t skip = static_cast<size_t>(0.03 * kMixRate);  // past the attack or the glide's tick
  int ins = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Cell& c = cell(i);
    if (c.ins) ins = c.ins;
    if (c.note == kNoNote || c.note == kCut || ins <= 0 || c.cmd == 'S') continue;
    // a glide is heard where it has arrived: the first row after it that
    // leaves the pitch alone
    size_t from = i;
    if (c.cmd == 'G') {
      ++from;
      while (from < rows.size() && cell(from).note == kNoNote && cell(from).cmd == 'G') ++from;
    } else if (c.cmd != 0 && c.cmd != 'D') {
      continue;
    }
    // held: that row and the next leave it alone
    if (from + 2 > rows.size() || (from != i && !leaves_alone(cell(from))) ||
        !leaves_alone(cell(from + 1)))
      continue;
    auto found = at.find(rows[from]);
    if (found == at.end() || static_cast<double>(found->second) / kMixRate >= body_end) continue;
    const int voice = base_ins(samples, ins);
    PartialSplit s =
        split_partials(solo, found->second + skip, note_hz(c.note), partials_of(voice));
    per_ins[voice - 1].on += s.on;
    per_ins[voice - 1].off += s.off;
  }
}

std::vector<Unison> unisons(const Render& mix, const Song& song, const std::vector<Sample>& samples,
                            double body_end) {
  // a bell rings about this long; a looping voice until stopped
  const int kRingRows = 6;
  // further off than any settled note: a glide on its way
  const double kSettledCents = 15;
  struct Voice {
    int ins = 0, note = kNoNote, struck = -1000;
    bool live = false;
  };
  std::vector<Unison> found;
  Voice voice[kChannels];
  int row_index = 0;
  for (size_t i = 0; i < mix.rows.size(); ++i, ++row_index) {
    const Render::Row& row = mix.rows[i];
    if (static_cast<double>(row.frame) / kMixRate >= body_end) break;
    if (row.pos < 0 || row.pos >= static_cast<int>(song.order.size())) continue;
    const Pattern& p = song.patterns[song.order[row.pos]];
    bool struck[kChannels] = {};
    for (int ch = 0; ch < kChannels; ++ch) {
      const Cell& c = p.cell[row.row][ch];
      Voice& v = voice[ch];
      if (c.ins) v.ins = c.ins;
      if (c.note == kCut || c.release) v.live = false;
      if (c.note != kNoNote && c.note != kCut && v.ins > 0 && c.cmd != 'S') {
        v.note = c.note;
        v.live = true;
        v.struck = row_index;
        struck[ch] = c.cmd != 'G';
      }
      if (v.live && !samples[v.ins - 1].loop && row_index - v.struck >= kRingRows) v.live = false;
    }
    // each voice's pitch against its note's, as played
    double cents[kChannels];
    bool settled[kChannels] = {};
    for (int ch = 0; ch < kChannels && ch < mix.channels; ++ch) {
      const Voice& v = voice[ch];
      if (!v.live || ch == CH_FX || v.ins <= 0) continue;
      const int base = base_ins(samples, v.ins);
      if (base <= CRASH || base == RISER) continue;  // unpitched
      const double want = in_tune_c2spd(samples[v.ins - 1]) * std::pow(2.0, (v.note - 48) / 12.0);
      const uint32_t got = mix.rates[i * mix.channels + ch];
      if (!got) continue;
      cents[ch] = 1200 * std::log2(got / want);
      settled[ch] = std::fabs(cents[ch]) <= kSettledCents;
    }
    for (int a = 0; a < kChannels; ++a)
      for (int b = a + 1; b < kChannels; ++b) {
        if (!settled[a] || !settled[b] || !(struck[a] || struck[b])) continue;
        if (voice[a].note % 12 != voice[b].note % 12) continue;
        Unison u;
        u.a_ins = base_ins(samples, voice[a].ins);
        u.b_ins = base_ins(samples, voice[b].ins);
        u.a_note = voice[a].note;
        u.b_note = voice[b].note;
        u.cents = cents[a] - cents[b];
        u.seconds = static_cast<double>(row.frame) / kMixRate;
        found.push_back(u);
      }
  }
  return found;
}
