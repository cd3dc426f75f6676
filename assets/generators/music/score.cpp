#include "score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A note written over a release (another voice taking the channel over)
// clears that release from its row on: the new note must not fade or be cut.
void put(Pattern& p, int row, int ch, int note, int ins, int vol = -1) {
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

void put_vol(Pattern& p, int row, int ch, int vol) {
  if (row < 0 || row >= kRows) return;
  p.cell[row][ch].vol = std::max(0, std::min(vol, 64));
}

void put_fx(Pattern& p, int row, int ch, char cmd, int info) {
  if (row < 0 || row >= kRows) return;
  p.cell[row][ch].cmd = cmd;
  p.cell[row][ch].info = info;
}

void cut(Pattern& p, int row, int ch) { put(p, row, ch, kCut, 0); }

// "A4", "C#5", "Bb3" -> semitones from C-0 (C-4 = 48).
int note_of(const std::string& s) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = base[s[0] - 'A'];
  size_t i = 1;
  if (s[i] == '#') {
    ++n;
    ++i;
  } else if (s[i] == 'b') {
    --n;
    ++i;
  }
  return n + 12 * (s[i] - '0');
}

struct Chord {
  int bass;    // root for the bass, E-2 .. D#3
  int pad[3];  // voicing around middle C
  int arp[4];  // broken-chord tones for the arpeggios
  int root;    // root near A-4 for the tracker arpeggio
  bool minor;
};

Chord chord(const char* name) {
  std::string n = name;
  auto N = note_of;
  if (n == "Am")
    return {
        N("A2"), {N("A3"), N("C4"), N("E4")}, {N("A4"), N("C5"), N("E5"), N("A5")}, N("A4"), true};
  if (n == "F")
    return {
        N("F2"), {N("A3"), N("C4"), N("F4")}, {N("F4"), N("A4"), N("C5"), N("F5")}, N("F4"), false};
  if (n == "C")
    return {
        N("C3"), {N("G3"), N("C4"), N("E4")}, {N("G4"), N("C5"), N("E5"), N("G5")}, N("C5"), false};
  if (n == "G")
    return {
        N("G2"), {N("G3"), N("B3"), N("D4")}, {N("G4"), N("B4"), N("D5"), N("G5")}, N("G4"), false};
  if (n == "E")
    return {N("E2"),
            {N("G#3"), N("B3"), N("E4")},
            {N("G#4"), N("B4"), N("E5"), N("G#5")},
            N("E4"),
            false};
  if (n == "Dm")
    return {
        N("D3"), {N("A3"), N("D4"), N("F4")}, {N("A4"), N("D5"), N("F5"), N("A5")}, N("D5"), true};
  /* Em */ return {
      N("E2"), {N("G3"), N("B3"), N("E4")}, {N("G4"), N("B4"), N("E5"), N("G5")}, N("E4"), true};
}

typedef std::vector<const char*> Prog;  // one chord per bar, four bars

// -------- parts

// The instrument of a pad channel: each voice has its own sample.
int pad_ins(int ch) { return ch == CH_PAD1 ? PAD : ch == CH_PAD2 ? PAD_CENTRE : PAD_RIGHT; }

// Chord changes glide at full speed (GFF) instead of retriggering: the pads
// sound continuous, without a new attack every bar. Only the very first
// chord of the song starts the voices.
void pads(Pattern& p, const Prog& prog, int vol, bool start_voices = false) {
  for (int bar = 0; bar < 4; ++bar) {
    Chord c = chord(prog[bar]);
    for (int v = 0; v < 3; ++v) {
      if (bar == 0 && start_voices) {
        put(p, 0, CH_PAD1 + v, c.pad[v], pad_ins(CH_PAD1 + v), vol);
      } else {
        put(p, bar * 16, CH_PAD1 + v, c.pad[v], 0, vol);
        put_fx(p, bar * 16, CH_PAD1 + v, 'G', 0xff);
      }
    }
  }
}

// Fades the pads in (or out) over a row range by setting the volume column.
void pad_ramp(Pattern& p, int from_row, int to_row, int from_vol, int to_vol) {
  for (int r = from_row; r <= to_row; r += 2) {
    double x = static_cast<double>(r - from_row) / std::max(1, to_row - from_row);
    int v = static_cast<int>(std::lround(from_vol + (to_vol - from_vol) * x));
    for (int ch = CH_PAD1; ch <= CH_PAD3; ++ch) put_vol(p, r, ch, v);
  }
}

// Bass figures, one character per row of a bar: L root, H root an octave
// up, U the sounding root glided up an octave, F fifth below, ^ cut, . nothing. The kick owns the
// lowest octave.
void bass(Pattern& p, const Prog& prog, const char* figure, int vol, int bars = 4) {
  for (int bar = 0; bar < bars; ++bar) {
    Chord c = chord(prog[bar]);
    for (int i = 0; i < 16; ++i) {
      int row = bar * 16 + i;
      switch (figure[i]) {
        case 'L':
          put(p, row, CH_BASS, c.bass, BASS, vol);
          break;
        case 'H':
          put(p, row, CH_BASS, c.bass + 12, BASS, vol - 6);
          break;
        case 'U':
          // the sounding root rises to its octave: no attack out of the
          // silence a fade before a new one would leave
          put(p, row, CH_BASS, c.bass + 12, BASS, vol);
          put_fx(p, row, CH_BASS, 'G', 0xff);
          break;
        case 'F':
          put(p, row, CH_BASS, c.bass - 5, BASS, vol - 4);
          break;
        case '^':
          cut(p, row, CH_BASS);
          break;
        default:
          break;
      }
    }
  }
}

// Broken-chord sixteenths on the pluck, an octave below the chord tones so
// that they stay under the lead, optionally echoed three rows later.
void arps(Pattern& p, const Prog& prog, int vol, bool echo, int from_bar = 0) {
  static const int order[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 2, 1};
  for (int bar = from_bar; bar < 4; ++bar) {
    Chord c = chord(prog[bar]);
    for (int i = 0; i < 16; ++i) {
      int row = bar * 16 + i;
      int v = vol + 5 - (i % 4 == 0 ? 0 : (i % 2 == 0 ? 5 : 9));
      // two channels by turns: each pluck dies away by itself before
      // its channel strikes again
      put(p, row, i % 2 ? CH_ARP_B : CH_ARP, c.arp[order[i]] - 12, PLUCK, v);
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
void chip_arps(Pattern& p, const Prog& prog, int vol) {
  for (int bar = 0; bar < 4; ++bar) {
    Chord c = chord(prog[bar]);
    put(p, bar * 16, CH_ARP2, c.root - 12, CHIP, vol);
    // left of centre, across from the lead's echo on the right (the
    // ping-pong echo moves the channel about as well)
    if (bar == 0) put_fx(p, 0, CH_ARP2, 'S', 0x80 | kPan[CH_ARP]);
    for (int i = bar == 0 ? 1 : 0; i < 16; ++i) {
      put_fx(p, bar * 16 + i, CH_ARP2, 'J', c.minor ? 0x37 : 0x47);
      if (i == 8) put_vol(p, bar * 16 + i, CH_ARP2, vol - 2);
    }
  }
}

// Drum lines, one character per row of the whole pattern.
// kick/snare: X accent, x normal, g ghost. hats: x closed, X accent, g soft,
// o open. crash lives on the fx channel.
void drum_line(Pattern& p, int ch, const std::string& line, int ins, int loud, int normal,
               int ghost) {
  for (int r = 0; r < kRows && r < static_cast<int>(line.size()); ++r) {
    switch (line[r]) {
      case 'X':
        put(p, r, ch, note_of("C4"), ins, loud);
        break;
      case 'x':
        put(p, r, ch, note_of("C4"), ins, normal);
        break;
      case 'g':
        put(p, r, ch, note_of("C4"), ins, ghost);
        break;
      case 'o':
        put(p, r, ch, note_of("C4"), OPENHAT, normal);
        break;
      default:
        break;
    }
  }
}

const char* kBackbeat = "....x.......x...";

std::string rep4(const std::string& bar) { return bar + bar + bar + bar; }

void kick(Pattern& p, const std::string& line) { drum_line(p, CH_KICK, line, KICK, 52, 46, 30); }
void snare(Pattern& p, const std::string& line) { drum_line(p, CH_SNARE, line, SNARE, 56, 48, 18); }
void hats(Pattern& p, const std::string& line) { drum_line(p, CH_HAT, line, HAT, 44, 36, 22); }

// Snare roll rising in loudness over the given rows.
void snare_roll(Pattern& p, int from_row, int to_row, int step, int from_vol, int to_vol) {
  for (int r = from_row; r <= to_row; r += step) {
    double x = static_cast<double>(r - from_row) / std::max(1, to_row - from_row);
    put(p, r, CH_SNARE, note_of("C4"), SNARE,
        static_cast<int>(std::lround(from_vol + (to_vol - from_vol) * x)));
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

std::vector<NoteEvent> parse_line(const std::string& text, int start_row) {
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
  int vibrato;        // vibrato speed for long notes, 0 = none
  bool fade = false;  // long notes die away
  bool ring = false;  // rests let the note ring out instead of fading it
};

// A rest fades the note out over up to three rows (volume slides, each row
// gentler than the one before) before it is cut: cut while sounding, a note
// clicks. The slides are sized from the volume the note has reached, so that
// the last steps are small; `vol` gives it for a note from the pattern before.
void release(Pattern& p, int ch, int row, int len, int vol = 64) {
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

void melody(Pattern& p, const Voice& v, const std::vector<NoteEvent>& line) {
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
void echo(Pattern& p, const Voice& v, const std::vector<NoteEvent>& line, int delay) {
  for (const NoteEvent& e : line) {
    int row = e.row + delay;
    if (row >= kRows) break;
    if (e.note == kCut) {
      if (!v.ring) release(p, v.ch, row, e.len);
    } else
      put(p, row, v.ch, std::abs(e.note), v.ins, v.vol);
  }
}

// The bell doubling the lead's `tune` an octave down: its notes alternate
// between two channels panned alike, so that each rings out under the next
// instead of being stopped dead by it (the mixer does not ramp), and rests
// let it ring.
void bell_doubling(Pattern& p, int ch, int other, const char* tune) {
  static_assert(kPan[CH_ARP] == kPan[CH_ARP_B] && kPan[CH_ECHO] == kPan[CH_ARP2],
                "the doubling's channel pairs sit at one place");
  bool second = false;
  for (const NoteEvent& e : parse_line(tune, 0)) {
    if (e.row >= kRows) break;
    if (e.note == kCut) continue;
    put(p, e.row, second ? other : ch, std::abs(e.note) - 12, BELL_LOW, 22);
    second = !second;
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
const char* kBassLong = "..L.........U...";

void lead_with_echo(Pattern& p, const char* tune, bool with_echo) {
  std::vector<NoteEvent> line = parse_line(tune, 0);
  melody(p, kLead, line);
  if (with_echo) echo(p, kLeadEcho, line, 3);
}

Pattern intro_swell() {
  Pattern p;
  pads(p, kVerse1, 6, true);
  pad_ramp(p, 0, 62, 6, 30);
  // the hook, hinted on the bell
  std::vector<NoteEvent> line = parse_line(
      "E5:3 A5:3 C6:10 -:16 "
      "E5:3 G5:3 C6:10 B5:8 G5:8",
      0);
  Voice bell = kBell;
  bell.vol = 34;
  melody(p, bell, line);
  echo(p, kBellEcho, line, 3);
  return p;
}

Pattern intro_arps() {
  Pattern p;
  pads(p, kVerse2, 30);
  arps(p, kVerse2, 22, true);
  std::string h = std::string(32, '.') + "g.g.g.g.g.g.g.g." + "g.x.g.x.gxgxgxgx";
  hats(p, h);
  riser(p, 48);
  return p;
}

Pattern build_a() {
  Pattern p;
  pads(p, kVerse1, 28);
  bass(p, kVerse1, kBassPulse, 46);
  arps(p, kVerse1, 24, true);
  kick(p, rep4("x...x...x...x..."));
  hats(p, rep4("..g...g...g...g."));
  crash(p, 0, 34);
  return p;
}

Pattern build_b() {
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

Pattern theme(const Prog& prog, const char* tune, bool second_pass) {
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

Pattern theme_a(bool second_pass) {
  Pattern p = theme(kVerse1, kTheme1, second_pass);
  crash(p, 0);
  return p;
}

Pattern theme_b(bool second_pass) {
  Pattern p = theme(kVerse2, kTheme2, second_pass);
  snare(p, std::string(48, '.') + "....x.......x.xx");
  return p;
}

Pattern variation(const Prog& prog, const char* tune, bool with_echo, bool fill) {
  Pattern p;
  pads(p, prog, 22);
  bass(p, prog, kBassDrive, 46);
  lead_with_echo(p, tune, with_echo);
  kick(p, rep4("x...x...x...x.x."));
  snare(p, rep4("....x..g....x.g."));
  hats(p, rep4("x.o.x.o.x.o.x.o."));
  if (with_echo)
    chip_arps(p, prog, 16);
  else
    arps(p, prog, 18, true);
  if (fill) {
    snare(p, std::string(48, '.') + "....x...x.x.xxxx");
    kick(p, std::string(48, '.') + "x...x...x...x...");
  }
  return p;
}

Pattern bridge(const Prog& prog, const char* tune, int part) {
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

Pattern theme_return(const Prog& prog, const char* tune, bool first) {
  Pattern p = theme(prog, tune, true);
  // bell doubles the lead an octave down for the last chorus
  bell_doubling(p, CH_ARP, CH_ARP_B, tune);
  if (first)
    crash(p, 0);
  else
    snare(p, std::string(48, '.') + "....x...x.x.xxxx");
  return p;
}

Pattern outro() {
  Pattern p;
  pads(p, kVerse1, 24);
  bass(p, kVerse1, kBassOctaves, 44);
  std::vector<NoteEvent> line = parse_line(
      "A4:3 C5:3 E5:2 A5:4 G5:2 E5:2 "
      "F5:3 E5:3 C5:2 A4:8 "
      "-:32",
      0);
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
void gain(Pattern& p, double g) {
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
void transpose(Pattern& p, int semitones) {
  for (int r = 0; r < kRows; ++r)
    for (int ch = CH_BASS; ch < kChannels; ++ch) {
      if (ch == CH_FX) continue;
      Cell& c = p.cell[r][ch];
      if (c.note != kNoNote && c.note != kCut) c.note += semitones;
    }
}

// A held counter-line on the bell above the lead, for the return of the theme.
void counter_line(Pattern& p, const char* tune, int vol) {
  Voice bell = {CH_ARP, BELL, vol, 0, false, true};
  melody(p, bell, parse_line(tune, 0));
}

const char* kCounter1 = "C6:16 A5:16 G5:16 B5:16";
const char* kCounter2 = "E6:16 C6:16 D6:16 B5:8 G#5:8";

// The theme's third time: its second form with a counter-line on the bell.
Pattern theme_counter(const Prog& prog, const char* tune, const char* counter, bool fill) {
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

Pattern breakdown(const Prog& prog, const char* tune, bool second) {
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
Pattern climb(const Prog& prog, const char* tune, bool second) {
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
Pattern lifted(const Prog& prog, const char* tune, int kind) {
  Pattern p;
  if (kind < 2) {
    p = theme(prog, tune, kind == 1);
    if (kind == 1)
      bell_doubling(p, CH_ARP, CH_ARP_B, tune);
    else
      bell_doubling(p, CH_ECHO, CH_ARP2, tune);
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
Pattern outro_thin() {
  Pattern p;
  pads(p, kVerse2, 26);
  bass(p, kVerse2, kBassLong, 40);
  std::vector<NoteEvent> answer =
      parse_line("C6:6 B5:2 A5:8 F5:6 A5:2 C6:8 D6:6 B5:2 G5:8 G#5:8 B5:8", 0);
  Voice bell = kBell;
  bell.vol = 36;
  melody(p, bell, answer);
  echo(p, kBellEcho, answer, 3);
  arps(p, kVerse2, 14, true);
  hats(p, rep4("..g...g...g...g."));
  kick(p,
       "x.........x....."
       "x.........x.....");
  return p;
}

// A quiet breath before the song starts over: pads, the pluck, the bell.
Pattern interlude(bool second) {
  Pattern p;
  const Prog& prog = second ? kBridge2 : kBridge1;
  pads(p, prog, second ? 28 : 22);
  if (!second) {
    // down from the level the thinned outro left the pads at (26 at 0.8,
    // here 0.5): one step would be a step in the sound
    pad_ramp(p, 0, 16, 42, 22);
    release(p, CH_BASS, 0, 4, 40);
    std::vector<NoteEvent> line = parse_line("A5:12 -:4 G5:12 -:4 B5:12 -:4 C6:16", 0);
    melody(p, kBell, line);
    echo(p, kBellEcho, line, 3);
    arps(p, prog, 10, false, 1);
  } else {
    // from the level the interlude before left the pads at (22 at 0.5,
    // here 0.62): one step would be a click
    pad_ramp(p, 0, 16, 18, 28);
    arps(p, prog, 14, true);
    bass(p, prog, kBassLong, 38, 4);
    hats(p, std::string(32, '.') + "g.g.g.g.g.g.g.g." + "g.x.g.x.gxgxgxgx");
    riser(p, 48, 30);
  }
  return p;
}

// Back to the groove in three steps; the last ends on the jump to the first
// chorus.
Pattern regroove(int step) {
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

// ------------------------------------------------------------------ voice endings

bool loops(int ins) {
  return ins == BASS || ins == LEAD || ins == LEAD_HI || ins == PAD || ins == PAD_CENTRE ||
         ins == PAD_RIGHT || ins == CHIP;
}

// The pattern that plays after order position i, the jump back included.
const Pattern& next_pattern(const Song& s, size_t i) {
  size_t next = i + 1 < s.order.size() ? i + 1 : static_cast<size_t>(s.loop_to);
  return s.patterns[s.order[next]];
}

// Row of the last note struck or glided to on a channel, -1 if none; `ins`
// gets the instrument sounding there.
int last_note(const Pattern& p, int ch, int& ins) {
  int row = -1;
  ins = 0;
  for (int r = 0; r < kRows; ++r) {
    const Cell& c = p.cell[r][ch];
    if (c.note == kNoNote || c.note == kCut) continue;
    row = r;
    if (c.ins) ins = c.ins;
  }
  if (row >= 0 && ins == 0)  // a glide: the instrument was struck in an earlier pattern
    ins = pad_ins(ch);
  return row;
}

// The most a voice may sound at when its fade begins: two rows take it down
// by four a tick at most.
const int kMostAtFade = 30;

// Volume of the channel as last set at or before `row`, 64 if never.
int volume_at(const Pattern& p, int ch, int row) {
  for (int r = row; r >= 0; --r)
    if (p.cell[r][ch].vol >= 0) return p.cell[r][ch].vol;
  return 64;
}

// Fades the channel to nothing over rows `from` and `from` + 1, the last
// steps small (speed 6: a slide acts on five ticks of a row): a big last
// step is a cut of its own. A note struck on the fade's first row starts no
// louder than the first row can take down by four a tick: bigger steps click
// where the mix is quiet.
void fade_two_rows(Pattern& p, int ch, int from) {
  Cell& first = p.cell[from][ch];
  if (first.note != kNoNote && first.note != kCut && first.vol > kMostAtFade)
    first.vol = kMostAtFade;
  int vol = volume_at(p, ch, from + 1);
  int early = std::max(0, (vol - 10 + 4) / 5);
  int late = std::max(1, (vol - 5 * early + 4) / 5);
  put_fx(p, from, ch, 'D', std::max(1, std::min(15, early)));
  put_fx(p, from + 1, ch, 'D', std::min(15, late));
  p.cell[from][ch].release = p.cell[from + 1][ch].release = true;
}

// A looping voice holds on until something stops it, over every pattern
// that follows. Each pattern fades out the looping notes it leaves sounding
// at its end, unless the next pattern strikes the channel on its first row.
void end_held_voices(Song& s) {
  for (size_t i = 0; i < s.order.size(); ++i) {
    Pattern& p = s.patterns[s.order[i]];
    const Pattern& next = next_pattern(s, i);
    for (int ch = CH_BASS; ch <= CH_ARP2; ++ch) {
      int ins = 0;
      int row = last_note(p, ch, ins);
      if (row < 0 || !loops(ins)) continue;
      bool stopped = false;
      for (int r = row; r < kRows; ++r)
        stopped = stopped || p.cell[r][ch].release || p.cell[r][ch].note == kCut;
      const Cell& first = next.cell[0][ch];
      if (stopped || (first.note != kNoNote && first.note != kCut)) continue;
      // two rows of fade at least, so that its last steps are small: a
      // note struck on the last row gives way to the one before it
      if (row == kRows - 1) {
        p.cell[row][ch] = Cell();
        row = last_note(p, ch, ins);
      }
      // a note glided to keeps its channel's level: held into the fade, it
      // sounds no louder than the fade can take down by four a tick
      Cell& held = p.cell[row][ch];
      if (held.cmd == 'G' && held.vol > kMostAtFade) held.vol = kMostAtFade;
      fade_two_rows(p, ch, std::min(std::max(row + 1, kRows - 2), kRows - 2));
    }
  }
}

bool legato_ins(int ins) { return ins == LEAD || ins == LEAD_HI || ins == CHIP; }

// Whether a note still sounds on the channel at the end of the pattern: one
// was struck, and no fade or cut came after it; `ins` gets its instrument.
bool sounding_at_end(const Pattern& p, int ch, int& ins) {
  bool live = false;
  for (int r = 0; r < kRows; ++r) {
    const Cell& c = p.cell[r][ch];
    if (c.note == kCut || c.release)
      live = false;
    else if (c.note != kNoNote)
      live = true;
    if (c.ins) ins = c.ins;
  }
  return live;
}

// Fades a bass note out over `rows` rows from `from` (speed 6: a slide acts
// on five ticks of each row), to `rest` at the most, in steps as even and
// small as the rows allow: each is a step in the sound, and so is what is left
// when the next note stops the voice. A step of four a tick clicks where the
// mix is quiet: past three, the note's own row (`struck`, when it is the row
// before) takes its share from its second tick, and a note those ticks
// still cannot take down starts lower.
void fade_bass(Pattern& p, int from, int rows, int rest, int struck) {
  const int kMostStep = 3;
  int vol = volume_at(p, CH_BASS, from);
  if (vol - rest > kMostStep * 5 * rows && struck >= 0 && struck == from - 1) {
    Cell& note = p.cell[struck][CH_BASS];
    if (strikes(note) && note.cmd == 0 && note.vol >= 0) {
      note.vol = std::min(note.vol, rest + kMostStep * 5 * (rows + 1));
      vol = note.vol;
      int own = (vol - rest - kMostStep * 5 * rows + 4) / 5;
      put_fx(p, struck, CH_BASS, 'D', own);
      vol -= 5 * own;
    }
  }
  int step = std::max(1, std::min(14, (std::max(0, vol - rest) + 5 * rows - 1) / (5 * rows)));
  for (int r = from; r < from + rows; ++r) {
    put_fx(p, r, CH_BASS, 'D', step);
    p.cell[r][CH_BASS].release = true;
  }
}

// Rows before `row` free for a fade of the note struck at `struck`: up to
// three, none with an effect of its own, the note's own row only when the
// note is a row long.
int free_rows(const Pattern& p, int ch, int struck, int row) {
  int rows = 0;
  int first = std::max(0, struck + (row - struck >= 2 ? 1 : 0));
  while (rows < 3 && row - rows - 1 >= first && p.cell[row - rows - 1][ch].cmd == 0) ++rows;
  return rows;
}

// The mixer does not ramp: a note struck over one still sounding stops that
// one dead, a step in the sound. The lead, its echo and the chip glide to
// the new note at full speed instead, when the same instrument sounds
// (legato: the sample goes on; the chip's chord change gives up its row of
// arpeggio for it); the pluck alternates channels (see arps). The bass keeps
// its attacks (it is heard by them on a small speaker): the note before
// fades out over the rows before the next one, to almost nothing; only a
// note a row after the last glides, where a fade would be all steps.
void soften_restrikes(Song& s) {
  const int channels[] = {CH_BASS, CH_LEAD, CH_ECHO, CH_ARP2};
  // a bass voice left this loud stops with a step below -30 dBFS
  const int kBassRest = 6;
  for (size_t i = 0; i < s.order.size(); ++i) {
    Pattern& p = s.patterns[s.order[i]];
    // the patterns that play before this one: at the jump back, two
    std::vector<Pattern*> before;
    if (i > 0) before.push_back(&s.patterns[s.order[i - 1]]);
    if (i == static_cast<size_t>(s.loop_to)) before.push_back(&s.patterns[s.order.back()]);
    for (int ch : channels) {
      int sounding = 0;
      bool live = false;
      for (Pattern* b : before) {
        int ins = 0;
        if (sounding_at_end(*b, ch, ins)) {
          live = true;
          sounding = ins;
        }
      }
      int struck = -kRows;  // row of the last note struck in this pattern
      for (int r = 0; r < kRows; ++r) {
        Cell& c = p.cell[r][ch];
        bool chip_change = c.ins == CHIP && (c.cmd == 'J' || c.cmd == 'S');
        if (strikes(c) && (c.cmd == 0 || chip_change) && live && c.ins == sounding &&
            legato_ins(c.ins)) {
          c.cmd = 'G';
          c.info = 0xff;
        } else if (strikes(c) && c.cmd == 0 && live && c.ins == BASS && sounding == BASS &&
                   r - struck == 1) {
          // a row after the last: no room for a fade, the bass
          // glides there instead
          c.cmd = 'G';
          c.info = 0xff;
        } else if (strikes(c) && live && r == 0 && c.ins != sounding && legato_ins(c.ins) &&
                   legato_ins(sounding)) {
          // the other lead takes over at the pattern's start: the
          // one sounding fades out over the two rows before
          for (Pattern* b : before) {
            int ins = 0;
            if (sounding_at_end(*b, ch, ins) && legato_ins(ins)) release(*b, ch, kRows - 2, 2);
          }
        } else if (strikes(c) && live && c.ins == BASS && r > 0) {
          int rows = free_rows(p, ch, struck, r);
          if (rows > 0) fade_bass(p, r - rows, rows, kBassRest, struck);
        } else if (strikes(c) && live && c.ins == BASS) {
          // struck on the first row: the fade closes the pattern before
          for (Pattern* b : before) {
            int ins = 0;
            if (!sounding_at_end(*b, ch, ins) || ins != BASS) continue;
            int last = -kRows;
            for (int k = 0; k < kRows; ++k)
              if (strikes(b->cell[k][ch])) last = k;
            int rows = free_rows(*b, ch, last, kRows);
            if (rows > 0) fade_bass(*b, kRows - rows, rows, kBassRest, last);
          }
        }
        if (c.note != kNoNote && c.note != kCut) struck = r;
        if (c.note == kCut || c.release)
          live = false;
        else if (c.note != kNoNote)
          live = true;
        if (c.ins) sounding = c.ins;
      }
    }
  }
}

// The lead's harmonics fold back above the mixer's band on high notes: a
// phrase (notes joined without a rest) that climbs above C6 plays on the
// lead with fewer harmonics, all of it, so that its notes can glide into
// each other. The bell's notes are struck one by one: each above E5 plays
// on the gentler bell.
void by_register(Song& s) {
  const int top_bell = note_of("E5");
  for (Pattern& p : s.patterns)
    for (auto& row : p.cell)
      for (Cell& c : row)
        if (c.ins == BELL && c.note != kCut && c.note > top_bell) c.ins = BELL_HI;
  const int top_full = note_of("C6");
  for (Pattern& p : s.patterns)
    for (int ch : {CH_LEAD, CH_ECHO}) {
      int from = -1, highest = 0;
      auto close = [&](int to) {
        if (from >= 0 && highest > top_full)
          for (int r = from; r < to; ++r)
            if (p.cell[r][ch].ins == LEAD) p.cell[r][ch].ins = LEAD_HI;
        from = -1;
        highest = 0;
      };
      for (int r = 0; r < kRows; ++r) {
        const Cell& c = p.cell[r][ch];
        if (c.note == kCut || c.release || (c.ins && c.ins != LEAD)) close(r);
        if (c.ins == LEAD && c.note != kNoNote && c.note != kCut) {
          if (from < 0) from = r;
          highest = std::max(highest, c.note);
        }
      }
      close(kRows);
    }
}

}  // namespace

// Every order position has a pattern of its own: nothing is replayed as it
// was. The second figure of each is its level in the song's arc.
Song compose() {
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
  add(breakdown(kVerse1, kBreakTune1, false), 0.46);
  add(breakdown(kVerse2, kBreakTune2, true), 0.5);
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
  add(outro_thin(), 0.8);
  add(interlude(false), 0.5);
  add(interlude(true), 0.62);
  add(regroove(0), 0.8);
  add(regroove(1), 0.9);
  add(regroove(2), 0.95);
  put_fx(s.patterns.back(), kRows - 1, CH_FX, 'B', s.loop_to);
  by_register(s);
  end_held_voices(s);
  soften_restrikes(s);
  return s;
}
