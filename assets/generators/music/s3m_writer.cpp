#include "s3m_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

void put8(std::vector<uint8_t>& b, size_t at, int v) { b[at] = static_cast<uint8_t>(v); }

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}

void put_str(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t max) {
  for (size_t i = 0; i < s.size() && i < max; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

// Grows the file to the next 16-byte boundary and returns that offset.
size_t align16(std::vector<uint8_t>& b) {
  b.resize((b.size() + 15) / 16 * 16, 0);
  return b.size();
}

int s3m_note(int note) {
  if (note == kCut || note == kNoNote) return note;
  return (note / 12) << 4 | (note % 12);
}

}  // namespace

std::vector<uint8_t> pack_pattern(const Pattern& p) {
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

bool fit_rates(Song& song, std::vector<Sample>& samples, std::string& error) {
  std::vector<int> octaves(samples.size(), 0);
  for (size_t i = 0; i < samples.size(); ++i)
    while (samples[i].c2spd > 65535) {
      samples[i].c2spd = (samples[i].c2spd + 1) / 2;
      ++octaves[i];
    }
  // Each pattern plays once, in order: a note without an instrument (a
  // glide's target) takes the one its channel holds there.
  int held[kChannels] = {};
  int held_at_loop[kChannels] = {};
  for (size_t pos = 0; pos < song.order.size(); ++pos) {
    if (static_cast<int>(pos) == song.loop_to) std::copy(held, held + kChannels, held_at_loop);
    Pattern& p = song.patterns[song.order[pos]];
    for (auto& row : p.cell)
      for (int ch = 0; ch < kChannels; ++ch) {
        Cell& c = row[ch];
        if (c.ins) held[ch] = c.ins;
        if (c.note == kNoNote || c.note == kCut || held[ch] <= 0) continue;
        c.note += 12 * octaves[held[ch] - 1];
        if (c.note > 7 * 12 + 11) {
          error = "a note of '" + samples[held[ch] - 1].name + "' would go above B-7";
          return false;
        }
      }
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    int a = held_at_loop[ch], b = held[ch];
    if (a != b && a > 0 && b > 0 && octaves[a - 1] != octaves[b - 1]) {
      error = "channel " + std::to_string(ch) + " meets the jump back with two tunings";
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> write_s3m(const Song& song, const std::vector<Sample>& samples) {
  const size_t header = 96;
  size_t orders = song.order.size() + 1;  // at least one end marker,
  orders += orders % 2;                   // and an even count
  const size_t ins = samples.size();
  const size_t pats = song.patterns.size();

  std::vector<uint8_t> b(header + orders + 2 * ins + 2 * pats + 32, 0);
  put_str(b, 0, "QUORVAN intro", 28);
  put8(b, 28, 0x1a);
  put8(b, 29, 16);  // type: ST3 module
  put16(b, 32, static_cast<uint32_t>(orders));
  put16(b, 34, static_cast<uint32_t>(ins));
  put16(b, 36, static_cast<uint32_t>(pats));
  put16(b, 38, 0);       // flags
  put16(b, 40, 0x1320);  // Scream Tracker 3.20
  put16(b, 42, 2);       // unsigned samples
  put_str(b, 44, "SCRM", 4);
  put8(b, 48, 56);         // global volume: leaves headroom for the loudest hits
  put8(b, 49, 6);          // speed
  put8(b, 50, 128);        // tempo
  put8(b, 51, 0x80 | 48);  // stereo, master volume 48
  put8(b, 52, 16);
  put8(b, 53, 252);  // panning table follows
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
