#include "pitch_classes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "music_measure.h"
#include "s3m_writer.h"

namespace {

const uint32_t kPeriodRate = 8363 * 1712;  // the player's rate is this over the period

// The c2spd that puts written note `note` near the middle of `period` if
// the player's table were equal-tempered (it is within 0.15 %).
double equal_tempered_c2spd(int note, int period) {
  return kPeriodRate * 16 * std::pow(2.0, -note / 12.0) / (period + 0.5);
}

// The rates at which libmikmod plays `notes` (as written) of a sample
// written with `c2spd`: the player's own periods, not a copy of its table.
bool player_rates(uint32_t c2spd, const std::vector<int>& notes, std::vector<uint32_t>& rates,
                  std::string& error) {
  Sample probe;
  probe.name = "probe";
  probe.wave.assign(64, 0.25);
  probe.loop = true;
  probe.loop_end = 64;
  probe.c2spd = c2spd;
  Song song;
  song.patterns.resize(1);
  song.order = {0};
  for (size_t i = 0; i < notes.size(); ++i) song.patterns[0].cell[i][0] = {notes[i], 1, 32};
  Render r;
  if (!render_module(write_s3m(song, {probe}), 0.2 * (notes.size() + 1), -1, -1, false, r, error))
    return false;
  rates.assign(notes.size(), 0);
  for (size_t i = 0; i < r.rows.size(); ++i)
    if (r.rows[i].pos == 0 && r.rows[i].row < static_cast<int>(notes.size()))
      rates[r.rows[i].row] = r.rates[i * r.channels];
  return true;
}

// The c2spd on which the player puts `lowest` (as written) on `period` and
// each octave up to `highest` on half the one below; 0 if none was found.
uint32_t land_on_period(int lowest, int highest, int period, std::string& error) {
  std::vector<int> notes;
  for (int n = lowest; n <= highest; n += 12) notes.push_back(n);
  double c2spd = equal_tempered_c2spd(lowest, period);
  for (int tries = 0; tries < 8; ++tries) {
    uint32_t c = static_cast<uint32_t>(std::lround(c2spd));
    std::vector<uint32_t> rates;
    if (!player_rates(c, notes, rates, error)) return 0;
    bool all = true;
    for (size_t j = 0; j < notes.size(); ++j) all = all && rates[j] == kPeriodRate / (period >> j);
    if (all) return c;
    if (rates[0] == 0) break;
    // the note's period now; aim at the middle of the wanted one
    double now = kPeriodRate / rates[0];
    c2spd = c * (now + 0.5) / (period + 0.5);
  }
  error = "no c2spd puts note " + std::to_string(lowest) + " on period " + std::to_string(period);
  return 0;
}

}  // namespace

bool by_pitch_class(Song& song, std::vector<Sample>& samples, std::string& error) {
  // lowest and highest note of each (instrument, pitch class)
  std::map<std::pair<int, int>, std::pair<int, int>> span;
  for (const Pattern& p : song.patterns)
    for (const auto& row : p.cell)
      for (const Cell& c : row) {
        if (!strikes(c) || !struck_by_pitch_class(c.ins)) continue;
        auto key = std::make_pair(c.ins, c.note % 12);
        auto it = span.find(key);
        if (it == span.end())
          span[key] = {c.note, c.note};
        else
          it->second = {std::min(it->second.first, c.note), std::max(it->second.second, c.note)};
      }
  std::map<std::pair<int, int>, int> ins_of;
  for (const auto& [key, notes] : span) {
    const int ins = key.first, period = kPitchClassPeriod;
    const int octaves = (notes.second - notes.first) / 12;
    const std::string name = samples[ins - 1].name;
    if (period >> octaves < 40 || (period >> octaves) << octaves != period) {
      error = "the " + name + "'s notes " + std::to_string(notes.first) + " to " +
              std::to_string(notes.second) + " span more octaves than one sample can play";
      return false;
    }
    // written as many octaves up as keep c2spd within 16 bits, as fit_rates writes it
    int folds = 0;
    while (equal_tempered_c2spd(notes.first + 12 * folds, period) > 65535) ++folds;
    uint32_t c2spd =
        land_on_period(notes.first + 12 * folds, notes.second + 12 * folds, period, error);
    if (!c2spd) return false;
    if (folds > 0 && c2spd < 32768) {
      error = "the " + name + "'s c2spd for note " + std::to_string(notes.first) +
              " would not fold back as written";
      return false;
    }
    samples.push_back(make_for_pitch_class(notes.first, kPeriodRate / period, c2spd << folds));
    ins_of[key] = static_cast<int>(samples.size());
  }
  // A note without an instrument plays the one its channel holds: none of
  // these instruments is ever left to that, nor glides.
  for (Pattern& p : song.patterns)
    for (auto& row : p.cell)
      for (Cell& c : row) {
        if (!struck_by_pitch_class(c.ins)) continue;
        if (!strikes(c)) {
          if (c.note != kCut && c.note != kNoNote) {
            error = "a note of '" + samples[c.ins - 1].name + "' glides";
            return false;
          }
          continue;
        }
        c.ins = ins_of[std::make_pair(c.ins, c.note % 12)];
      }
  // Every note of these plays on its class's sample now: their own are
  // written empty.
  for (const auto& entry : span) samples[entry.first.first - 1].wave.clear();
  return true;
}
