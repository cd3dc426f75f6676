// Module check: the form and channels from the header, then the song
// played through the in-memory driver and measured (libmikmod's software
// mixer with the intro's settings, no sound device, no file).
#include "music.h"

#include <mikmod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "assets/embedded.h"
#include "fx/wave.h"
#include "handheld_load.h"
#include "music/driver_memory.h"
#include "music/music.h"
#include "s3m_edit.h"

namespace {

// A song that neither ends nor jumps back is followed this far.
double play_limit_seconds = MUSIC_PLAY_LIMIT_SECONDS;
constexpr long MIX_CHUNK_FRAMES = 2048;
// A song still playing this long after its pass through the order list loops.
constexpr long LOOP_MARGIN_SECONDS = 10;

struct Measure {
  long frames = 0;  // stereo sample pairs mixed
  int peak = 0;
  double sum_squares = 0;
  long clipped = 0;
  long chunk_frames = MIX_CHUNK_FRAMES;    // smaller to follow the song row by row
  std::vector<int16_t>* keep = nullptr;    // the mix itself, when wanted
  int start_voices = -1, most_voices = 0;  // voices playing after a chunk
  long most_voices_frame = 0;
};
Measure measure;

// Each update's chunk: its levels, and the mix itself when wanted.
void measure_chunk(const int16_t* samples, long frames, void* into) {
  Measure& m = *static_cast<Measure*>(into);
  const size_t n = size_t(frames) * 2;
  if (m.keep) m.keep->insert(m.keep->end(), samples, samples + n);
  for (size_t i = 0; i < n; ++i) {
    const int v = std::abs(static_cast<int>(samples[i]));
    m.peak = std::max(m.peak, v);
    m.sum_squares += double(v) * v;
    if (v >= 32767) ++m.clipped;
  }
  m.frames += frames;
}

bool starts_with(const std::vector<uint8_t>& b, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// What a file that is not an S3M is, when it can be told.
std::string other_form(const std::vector<uint8_t>& b) {
  if (starts_with(b, 0, "Extended Module: ")) return "an XM module (FastTracker 2)";
  if (starts_with(b, 0, "IMPM")) return "an IT module (Impulse Tracker)";
  if (starts_with(b, 0, "MMD")) return "an OctaMED module";
  static const char* const mod_tags[] = {"M.K.", "M!K!", "FLT4", "FLT8",
                                         "4CHN", "6CHN", "8CHN", "OCTA"};
  for (const char* tag : mod_tags)
    if (starts_with(b, 1080, tag)) return "a MOD module (ProTracker)";
  if (b.size() >= 1084 && b[1082] == 'C' && (b[1083] == 'H' || b[1083] == 'N'))
    return "a MOD module";
  if (starts_with(b, 0, "OggS") || starts_with(b, 0, "RIFF") || starts_with(b, 0, "ID3") ||
      starts_with(b, 0, "fLaC") || (b.size() > 1 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
    return "a sound recording, not a tracker module";
  return "";
}

std::string seconds_text(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s (%d:%04.1f)", s, static_cast<int>(s) / 60,
                std::fmod(s, 60.0));
  return buf;
}

MODULE* load(const std::vector<uint8_t>& bytes) {
  return Player_LoadMem(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                        MODULE_VOICES, 0);
}

// Plays until the song stops by itself or `limit` sample frames are mixed.
// The voices playing are counted between updates (the library's lock is
// held during one).
void play_until(MODULE* mod, long limit) {
  Player_Start(mod);
  while (Player_Active() && measure.frames < limit) {
    const long before = measure.frames;
    MikMod_Update();
    const int voices = voices_playing(mod);
    if (measure.start_voices < 0) measure.start_voices = voices;
    if (voices > measure.most_voices)
      measure.most_voices = voices, measure.most_voices_frame = before;
  }
  Player_Stop();
}

// Twice: once with backward jumps ignored, which gives one pass through the
// order list, with its peak and level; then as the intro plays it (jumps
// followed), to see whether it is still playing well after that pass.
bool start_mikmod(std::string& error) {
  static bool registered = false;
  if (!registered) {  // registering a loader twice would link it to itself
    MikMod_RegisterLoader(&load_s3m);
    registered = true;
  }
  select_memory_driver();
  set_memory_output(measure.chunk_frames, measure_chunk, &measure);
  md_mixfreq = MIX_FREQUENCY;
  md_mode = MIX_MODE;
  if (MikMod_Init("") != 0) {
    error = std::string("libmikmod did not start: ") + MikMod_strerror(MikMod_errno);
    MikMod_Exit();
    return false;
  }
  return true;
}

void play(const std::vector<uint8_t>& bytes, MusicReport& r) {
  measure = Measure{};
  std::string error;
  if (!start_mikmod(error)) {
    r.problems.push_back(error);
    return;
  }
  MODULE* mod = load(bytes);
  if (mod == nullptr) {
    r.problems.push_back(std::string("libmikmod cannot load it (") + MikMod_strerror(MikMod_errno) +
                         "): open it in a tracker and save it again as S3M");
    MikMod_Exit();
    return;
  }
  r.title = mod->songname ? mod->songname : "";
  r.instruments = mod->numins;
  r.patterns = mod->numpat;
  r.orders = mod->numpos;
  const long limit = std::lround(play_limit_seconds * MIX_FREQUENCY);
  mod->loop = 0;
  play_until(mod, limit);
  Player_Free(mod);
  r.hit_limit = measure.frames >= limit;
  r.first_pass_seconds = double(measure.frames) / MIX_FREQUENCY;
  const double samples = 2.0 * std::max(1L, measure.frames);
  r.peak_dbfs = measure.peak > 0 ? 20 * std::log10(measure.peak / 32768.0) : -200;
  r.rms_dbfs = measure.sum_squares > 0
                   ? 10 * std::log10(measure.sum_squares / samples / (32768.0 * 32768.0))
                   : -200;
  r.clipped_samples = measure.clipped;
  r.start_voices = std::max(0, measure.start_voices);
  r.most_voices = measure.most_voices;
  r.most_voices_seconds = double(measure.most_voices_frame) / MIX_FREQUENCY;

  if (!r.hit_limit && (mod = load(bytes)) != nullptr) {
    const long pass = measure.frames;
    measure = Measure{};
    play_until(mod, pass + LOOP_MARGIN_SECONDS * MIX_FREQUENCY);
    r.loops = measure.frames > pass + (LOOP_MARGIN_SECONDS / 2) * MIX_FREQUENCY;
    Player_Free(mod);
  }
  MikMod_Exit();
}

}  // namespace

void set_music_play_limit(double seconds) { play_limit_seconds = seconds; }

double message_pass_seconds() { return MESSAGE_PASS_SECONDS; }

bool check_music(const std::vector<uint8_t>& b, MusicReport& r) {
  r = MusicReport{};
  if (b.size() < 96 || !starts_with(b, 44, "SCRM")) {
    const std::string other = other_form(b);
    r.form = other.empty() ? "not a module that can be told" : other;
    r.problems.push_back("this is " + r.form +
                         "; the intro plays Scream Tracker 3 modules (S3M) only. Open it in a "
                         "tracker that saves S3M, for "
                         "example Schism Tracker (Debian package schism), and save it as .s3m (at "
                         "most 16 channels)");
    return false;
  }
  r.form = "S3M";
  for (int ch = 0; ch < 32; ++ch)
    if (b[64 + size_t(ch)] < 128) ++r.enabled_channels;
  if (r.enabled_channels > 16) {
    r.problems.push_back(
        std::to_string(r.enabled_channels) +
        " channels are enabled, and the intro mixes at most 16: move the notes of the extra "
        "channels onto fewer ones (or disable the channels) in the tracker, then save again");
    return false;
  }
  play(b, r);
  if (!r.problems.empty()) return false;
  S3mLayout layout;
  std::string ignored;
  if (read_s3m_layout(b, layout, ignored))
    for (const std::string& d : s3m_damage(b, layout))
      r.warnings.push_back("the module is damaged: " + d +
                           "; libmikmod plays it as heard here, but --loop will "
                           "not change it: save it again from the tracker");
  if (r.peak_dbfs <= -90) {
    r.problems.push_back(
        "it plays silence as the intro mixes it: check the sample and global volumes");
    return false;
  }
  const double pass = message_pass_seconds();
  char buf[400];
  // A loop is what the intro wants: reported by the caller, not warned about.
  if (r.loops) {
  } else if (r.hit_limit) {
    r.warnings.push_back("it was still playing after " + seconds_text(play_limit_seconds) +
                         "; the check stopped there");
  } else {
    std::snprintf(
        buf, sizeof buf,
        "it ends after %s and the intro does not start it again: %s To play it "
        "for as long as the intro runs, give --loop (or --loop ORDER) and this tool writes the "
        "jump "
        "back (effect Bxx) on its last row; or end its last pattern with Bxx in a tracker",
        seconds_text(r.first_pass_seconds).c_str(),
        r.first_pass_seconds < pass
            ? ("the rest of the first pass of the message (" + seconds_text(pass) + ") is silent.")
                  .c_str()
            : ("the music stops during the message's later passes (one pass is " +
               seconds_text(pass) + ").")
                  .c_str());
    r.warnings.push_back(buf);
  }
  if (r.clipped_samples > 0)
    r.warnings.push_back(
        std::to_string(r.clipped_samples) +
        " samples reach full scale, so the mix clips: give --fit-level (or --volume -DB) and "
        "this tool lowers the global volume; or lower the sample volumes in a tracker");
  const std::string handheld = handheld_load_warning(
      estimate_handheld_load(r.start_voices, r.most_voices), r.start_voices, r.most_voices);
  if (!handheld.empty()) r.warnings.push_back(handheld);
  if (r.rms_dbfs < -30)
    r.warnings.push_back(std::string("it is quiet (level below -30 dBFS): ") +
                         (b[0x30] < 64
                              ? "give --volume +DB to raise its global volume (up to 64), or "
                              : "its global volume is already at the top: ") +
                         "raise the sample volumes in a tracker");
  return true;
}

// ------------------------------------------------------------------ edits

namespace {

constexpr long ROW_CHUNK_FRAMES = 64;  // shorter than the shortest tick
constexpr int COMMAND_JUMP = 2, COMMAND_BREAK = 3, COMMAND_SPECIAL = 19,
              COMMAND_GLOBAL_VOLUME = 22;    // B, S, V
constexpr long SEAM_FRAMES = MIX_FREQUENCY;  // a second each side of the jump

// The song followed row by row as the intro plays it, up to where it ends
// or first jumps back.
struct Trace {
  bool ended = false, jumped_back = false;
  int end_position = -1, end_row = -1;        // libmikmod's position and row of the last row played
  int to_position = -1;                       // where the jump back went
  long end_frame = 0;                         // frames mixed when it ended or jumped
  std::vector<long> position_start;           // first frame of each position, -1 if never reached
  std::map<std::pair<int, int>, int> starts;  // times each (pattern, row) began
  std::map<std::pair<int, int>, int> position_starts;  // and each (position, row)
  int volume_order = -1, volume_row = -1;              // the first Vxx played
  int end_volume = -1, initial_volume = -1;            // libmikmod's global volume (0..128)
  bool end_on_last_position = false;                   // the last row is on the last position
  bool end_delayed = false;                            // a pattern delay (SEx) held the last row
  int landed_position = -1, landed_row = -1;           // the first row played after the jump back
  long landed_frame = 0;                               // and when it began
};

// Whether a channel that plays has effect `command` on the row, with an
// info byte `info_is` accepts.
template <typename Info>
bool row_has(const std::vector<uint8_t>& b, const S3mLayout& l, const std::vector<int>& channels,
             int pattern, int row, int command, Info info_is) {
  std::vector<S3mEvent> events;
  std::string ignored;
  if (!read_s3m_row(b, l, pattern, row, events, ignored)) return false;
  for (const S3mEvent& e : events)
    if (e.command == command && info_is(e.info) &&
        std::find(channels.begin(), channels.end(), e.channel) != channels.end())
      return true;
  return false;
}
bool row_has(const std::vector<uint8_t>& b, const S3mLayout& l, const std::vector<int>& channels,
             int pattern, int row, int command) {
  return row_has(b, l, channels, pattern, row, command, [](int) { return true; });
}

// Follows the song; with `extra` >= 0 keeps playing that many frames past a
// jump back, and with `keep` keeps the mix.
bool trace_song(const std::vector<uint8_t>& b, long extra, std::vector<int16_t>* keep, Trace& t,
                std::string& error) {
  t = Trace{};
  S3mLayout l;
  if (!read_s3m_layout(b, l, error)) return false;
  const std::vector<int> channels = used_channels(b, l);
  const std::vector<int> orders = played_orders(l);
  measure = Measure{};
  measure.chunk_frames = ROW_CHUNK_FRAMES;
  measure.keep = keep;
  if (!start_mikmod(error)) return false;
  MODULE* mod = load(b);
  if (mod == nullptr) {
    error = std::string("libmikmod cannot load it: ") + MikMod_strerror(MikMod_errno);
    MikMod_Exit();
    return false;
  }
  if (size_t(mod->numpos) != orders.size()) {
    // Read from the same order list by the same rules: they agree on any module.
    error = "libmikmod plays " + std::to_string(mod->numpos) + " orders where this tool reads " +
            std::to_string(orders.size()) + " in the order list";
    Player_Free(mod);
    MikMod_Exit();
    return false;
  }
  t.position_start.assign(size_t(mod->numpos), -1);
  const long limit = std::lround(play_limit_seconds * MIX_FREQUENCY);
  Player_Start(mod);
  // libmikmod carries out a jump (Bxx, and a break on the last order) as soon
  // as its row starts, so while that row plays, its position already reads
  // as the target's row 0 (posjmp 2). Such a row is the one the row before
  // would have been followed by.
  ULONG seen_time = ~ULONG(0);     // libmikmod's song time at the tick seen last
  int pos = -1, row = -1;          // the row really playing
  int next_pos = 0, next_row = 0;  // the row that follows it, unless it jumps
  bool pending_back = false;       // the row playing jumps back when it ends
  bool looped_now = false;         // the row playing is a pattern loop's last
  bool delayed = false;            // the row playing is held by a pattern delay
  long stop = limit;
  while (measure.frames < stop) {
    const long before = measure.frames;
    MikMod_Update();
    if (!Player_Active()) {
      if (!t.jumped_back) t.ended = true, t.end_frame = measure.frames, t.end_delayed = delayed;
      break;
    }
    // A row starts on a tick 0; each tick is seen once (a chunk is shorter).
    const bool new_tick = mod->sngtime != seen_time;
    seen_time = mod->sngtime;
    if (!new_tick || mod->vbtick != 0) continue;
    const int p = mod->sngpos, r = mod->patpos;
    if (p < 0 || p >= mod->numpos) break;
    const bool jumped_now = mod->posjmp == 2;
    // libmikmod reads a row's notes only when no pattern delay is running,
    // so the row a jump lands on is the first one seen with none.
    const auto landing = [&] {
      if (t.jumped_back && t.landed_position < 0 && mod->patdly2 == 0)
        t.landed_position = p, t.landed_row = r, t.landed_frame = before;
    };
    landing();
    if (!jumped_now && !pending_back && !looped_now && p == pos && r == row) {
      delayed = true;  // a pattern delay
      continue;
    }
    // A pattern loop (SBx) also moves the row as its row starts.
    const bool was_looped = looped_now;
    looped_now = !jumped_now && !was_looped && pos >= 0 && p == next_pos && r != next_row;
    const bool moved = jumped_now || looped_now;
    const int real_pos = moved ? next_pos : p, real_row = moved ? next_row : r;
    // The row before ended with a jump back: this is the loop's first row.
    const bool back =
        pos >= 0 &&
        (pending_back ||
         (!moved && !was_looped &&
          (p < pos || (p == pos && r < row &&
                       row_has(b, l, channels, mod->positions[pos], row, COMMAND_JUMP)))));
    if (back && !t.jumped_back) {
      t.jumped_back = true;
      t.end_position = pos, t.end_row = row;
      if (!pending_back) t.to_position = p;
      t.end_frame = before;  // the jump came within the last chunk
      t.end_delayed = delayed;
      if (extra < 0) break;
      stop = std::min(limit, measure.frames + extra);
      landing();
    }
    pos = real_pos, row = real_row;
    delayed = false;
    if (looped_now) {
      next_pos = p, next_row = mod->pat_repcrazy ? r : r + 1;
    } else {
      next_pos = jumped_now ? p : mod->posjmp == 3 ? pos + 1 : row + 1 < 64 ? pos : pos + 1;
      next_row = jumped_now || mod->posjmp == 3 ? mod->patbrk % 64 : (row + 1) % 64;
    }
    if (t.jumped_back || real_pos >= mod->numpos) continue;
    const int pattern = mod->positions[real_pos];
    if (t.position_start[size_t(real_pos)] < 0) t.position_start[size_t(real_pos)] = before;
    ++t.starts[{pattern, real_row}];
    ++t.position_starts[{real_pos, real_row}];
    if (t.volume_order < 0 && row_has(b, l, channels, pattern, real_row, COMMAND_GLOBAL_VOLUME))
      t.volume_order = real_pos < int(orders.size()) ? orders[size_t(real_pos)] : -1,
      t.volume_row = real_row;
    t.end_position = real_pos, t.end_row = real_row;
    t.end_volume = mod->volume, t.initial_volume = std::min<int>(mod->initvolume, 128);
    t.end_on_last_position = real_pos == mod->numpos - 1;
    if (jumped_now && p <= real_pos) pending_back = true, t.to_position = p;
  }
  Player_Stop();
  Player_Free(mod);
  MikMod_Exit();
  measure.keep = nullptr;
  if (!t.ended && !t.jumped_back) {
    error = "it plays for more than " + seconds_text(play_limit_seconds) +
            " without ending or jumping back, so there is no end to loop from: end it (with a "
            "break, C00, on its "
            "last row) in a tracker, then give --loop again";
    return false;
  }
  return true;
}

// One pass (backward jumps ignored) for its peak and clipping.
bool pass_clips(const std::vector<uint8_t>& b, double& peak_dbfs) {
  MusicReport r;
  measure = Measure{};
  if (!start_mikmod(r.form)) return false;
  MODULE* mod = load(b);
  if (mod == nullptr) {
    MikMod_Exit();
    return false;
  }
  mod->loop = 0;
  play_until(mod, std::lround(play_limit_seconds * MIX_FREQUENCY));
  Player_Free(mod);
  MikMod_Exit();
  peak_dbfs = measure.peak > 0 ? 20 * std::log10(measure.peak / 32768.0) : -200;
  return measure.clipped > 0;
}

double rms_of(const std::vector<int16_t>& frames, long from, long to) {
  from = std::max(0L, from), to = std::min(long(frames.size() / 2), to);
  double sum = 0;
  for (long i = 2 * from; i < 2 * to; ++i) sum += double(frames[size_t(i)]) * frames[size_t(i)];
  const double n = 2.0 * std::max(1L, to - from);
  return sum > 0 ? 10 * std::log10(sum / n / (32768.0 * 32768.0)) : -200;
}

std::string hex(size_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%zX", v);
  return buf;
}

// Every byte that differs, as runs: "0x1234-0x1236".
std::string byte_changes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::string runs;
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common; ++i) {
    if (before[i] == after[i]) continue;
    size_t j = i;
    while (j + 1 < common && before[j + 1] != after[j + 1]) ++j;
    runs += (runs.empty() ? "" : ", ") + hex(i) + (j > i ? "-" + hex(j) : "") + " (";
    for (size_t k = i; k <= j && k < i + 4; ++k) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s%02X->%02X", k > i ? " " : "", before[k], after[k]);
      runs += buf;
    }
    runs += j >= i + 4 ? " ...)" : ")";
    i = j;
  }
  if (after.size() != before.size())
    runs += (runs.empty() ? "" : ", ") + std::to_string(long(after.size()) - long(before.size())) +
            " bytes at the end (" + std::to_string(before.size()) + " -> " +
            std::to_string(after.size()) + ")";
  return runs.empty() ? "none" : runs;
}

// A pattern without data of its own (pointer 0) has its rows read from the
// header by libmikmod, so an edit there changes how it plays.
bool header_rows_kept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                      MusicEditReport& r) {
  S3mLayout l;
  std::string error;
  if (!read_s3m_layout(before, l, error)) return true;
  const size_t end = std::min(header_rows_end(before, l), after.size());
  size_t changed = 2;
  while (changed < end && before[changed] == after[changed]) ++changed;
  if (changed >= end) return true;
  const long pattern =
      std::find(l.pattern_at.begin(), l.pattern_at.end(), size_t(0)) - l.pattern_at.begin();
  r.problems.push_back("pattern " + std::to_string(pattern) +
                       " has no data in the file (its pointer is 0), so libmikmod plays the "
                       "bytes at the file's start as its rows (0x2 to " +
                       hex(end - 1) + "), and the change needs byte " + hex(changed) +
                       " there: the song would sound different. Save it again from a tracker "
                       "(which writes the pattern's rows), then try again");
  return false;
}

bool set_volume(std::vector<uint8_t>& b, const MusicEdits& e, MusicEditReport& r) {
  const int stored = b[0x30];
  const int old_volume = std::min(stored, 64);  // libmikmod takes more than 64 as 64
  r.old_global_volume = stored;
  int volume = old_volume;
  if (e.volume) {
    volume = static_cast<int>(std::lround(old_volume * std::pow(10.0, e.volume_db / 20)));
    if (volume > 64 || volume < 1) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "%+.1f dB asks for a global volume of %d, outside 1 to 64 (it is %d)",
                    e.volume_db, volume, old_volume);
      r.warnings.push_back(buf);
      volume = std::clamp(volume, 1, 64);
    }
  } else {
    double peak = 0;
    if (pass_clips(b, peak)) {
      // The largest volume whose pass has no sample at full scale.
      int lo = 0, hi = old_volume;  // lo does not clip (0 is silence), hi does
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        b[0x30] = static_cast<uint8_t>(mid);
        (pass_clips(b, peak) ? hi : lo) = mid;
      }
      volume = lo;
      if (volume == 0) {
        r.problems.push_back(
            "it clips even at global volume 1: lower the sample volumes in a tracker");
        b[0x30] = static_cast<uint8_t>(stored);
        return false;
      }
    }
  }
  b[0x30] = static_cast<uint8_t>(volume);
  if (e.volume && volume < old_volume) {
    // libmikmod scales each voice in whole steps: very quiet samples can
    // round down to nothing.
    double peak = 0;
    pass_clips(b, peak);
    if (peak <= -90) {
      r.problems.push_back("at a global volume of " + std::to_string(volume) + " (from " +
                           std::to_string(old_volume) +
                           ") the song is silent as libmikmod mixes it, its samples being that "
                           "quiet: give a smaller "
                           "change, or raise the sample volumes in a tracker");
      b[0x30] = static_cast<uint8_t>(stored);
      return false;
    }
  }
  {
    std::vector<uint8_t> before = b;
    before[0x30] = static_cast<uint8_t>(stored);
    if (!header_rows_kept(before, b, r)) {
      b[0x30] = static_cast<uint8_t>(stored);
      return false;
    }
  }
  r.new_global_volume = volume;
  char buf[300];
  if (volume == stored)
    std::snprintf(
        buf, sizeof buf, "Global volume (header byte 0x30) left at %d: %s", stored,
        e.fit_level ? "the song does not clip as it is" : "the change asked for rounds to none");
  else
    std::snprintf(buf, sizeof buf, "Global volume (header byte 0x30): %d -> %d of 64 (%+.2f dB)",
                  stored, volume, 20 * std::log10(double(volume) / old_volume));
  r.changes.push_back(buf);
  return true;
}

bool set_loop(std::vector<uint8_t>& b, const MusicEdits& e, MusicEditReport& r) {
  const std::vector<uint8_t> before_edits = b;
  std::string error;
  S3mLayout l;
  if (!read_s3m_layout(b, l, error)) return r.problems.push_back(error), false;
  // In a damaged file a written jump cannot keep the song as it was: a cut
  // sample would go on into the bytes added after it, an object inside the
  // header would move with it.
  const std::vector<std::string> damage = s3m_damage(b, l);
  if (!damage.empty()) {
    for (const std::string& d : damage) r.problems.push_back("the module is damaged: " + d);
    r.problems.push_back(
        "so no jump is written: load it in a tracker and save it again (or get the whole file "
        "again), then give --loop again");
    return false;
  }
  const std::vector<int> orders = played_orders(l);
  Trace before;
  std::vector<int16_t> before_mix;
  if (!trace_song(b, -1, &before_mix, before, error)) return r.problems.push_back(error), false;
  if (before.end_position < 0 || size_t(before.end_position) >= orders.size())
    return r.problems.push_back(
               "the song ends before it plays a row, so there is no end to loop "
               "from: give it a pattern in a tracker"),
           false;
  const int end_pattern = l.order_list[size_t(orders[size_t(before.end_position)])];
  r.end_order = orders[size_t(before.end_position)], r.end_pattern = end_pattern,
  r.end_row = before.end_row;
  r.song_end_seconds = double(before.end_frame) / MIX_FREQUENCY;
  if (before.end_on_last_position && before.end_volume != before.initial_volume) {
    // libmikmod sets the global volume back to the header's as a jump on
    // the last order starts.
    char text[500];
    std::snprintf(text, sizeof text,
                  "the song ends on the last order with a global volume of %d (set by effect V%s), "
                  "and libmikmod puts the global volume back to the header's %d as a jump there "
                  "starts, so its last row would sound different: write the jump back in a tracker "
                  "(with V%02X on a channel after the jump's, which keeps the volume), or end the "
                  "song on an earlier order",
                  before.end_volume / 2,
                  before.volume_order >= 0
                      ? (", first at order " + std::to_string(before.volume_order) + ", row " +
                         std::to_string(before.volume_row))
                            .c_str()
                      : "",
                  before.initial_volume / 2, before.end_volume / 2);
    r.problems.push_back(text);
    return false;
  }
  const int loop_order = e.loop_order < 0 ? orders[0] : e.loop_order;
  const auto at = std::find(orders.begin(), orders.end(), loop_order);
  if (at == orders.end() || at - orders.begin() > before.end_position) {
    r.problems.push_back("order " + std::to_string(loop_order) +
                         " is not one the song plays up to its end: "
                         "choose one of the orders " +
                         std::to_string(orders[0]) + " to " + std::to_string(r.end_order) +
                         " that hold a pattern (not +++ or ---)");
    return false;
  }
  r.loop_order = loop_order;
  if (at - orders.begin() >= 128) {
    r.problems.push_back(
        "order " + std::to_string(loop_order) +
        " is past the first 128 orders the song plays, and libmikmod takes no jump that far: "
        "choose an earlier order, or remove unused orders in a tracker");
    return false;
  }
  r.loop_point_seconds = double(before.position_start[size_t(at - orders.begin())]) / MIX_FREQUENCY;
  if (before.position_starts[{before.end_position, before.end_row}] > 1) {
    r.problems.push_back("the song ends on row " + std::to_string(before.end_row) + " of order " +
                         std::to_string(r.end_order) +
                         ", which a pattern loop (effect SBx) also plays earlier, "
                         "where a jump would cut it short: choose the loop in a tracker");
    return false;
  }
  // A song that ends by itself (or with a break) cuts a delay on its last
  // row short, so the effect on the row is looked for as well.
  const auto pattern_delay = [](int info) { return (info & 0xF0) == 0xE0 && (info & 0x0F) > 0; };
  const long loop_position = at - orders.begin();
  // libmikmod takes a jump as a delayed row first ends, plays the delay's
  // repeats after it, and then reads on from the row after the one it
  // jumped to: B to the loop's order would skip its first row. A jump to the
  // order before it, row 63 (B with C63), goes on to the loop's row 0.
  const bool delayed =
      before.end_delayed || row_has(b, l, used_channels(b, l), end_pattern, before.end_row,
                                    COMMAND_SPECIAL, pattern_delay);
  if (delayed && loop_position == 0) {
    r.problems.push_back(
        "the song ends on row " + std::to_string(before.end_row) + " of order " +
        std::to_string(r.end_order) +
        ", which a pattern delay (effect SEx) holds; libmikmod plays "
        "a jump from such a row one row late, so a loop to the first order played cannot be "
        "written there: give --loop with a later order, or take the pattern delay off that row in "
        "a tracker, then give --loop again");
    return false;
  }
  const int jump_order = delayed ? orders[size_t(loop_position - 1)] : loop_order;
  int pattern = end_pattern;
  if (before.starts[{end_pattern, before.end_row}] > 1) {
    // The row plays earlier in another order: the jump goes into a copy of its own.
    if (!copy_pattern_for_order(b, l, r.end_order, pattern, error))
      return r.problems.push_back(error), false;
    if (!read_s3m_layout(b, l, error)) return r.problems.push_back(error), false;
    char text[300];
    std::snprintf(text, sizeof text,
                  "Pattern %d also plays earlier in the song: order %d now has a copy of it of its "
                  "own, pattern %d, at the end of the file",
                  end_pattern, r.end_order, pattern);
    r.changes.push_back(text);
  }
  LoopEdit edit;
  if (!write_loop_jump(b, l, pattern, before.end_row, jump_order, used_channels(b, l), edit, error))
    return r.problems.push_back(error), false;
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "Loop: order %d (pattern %d), row %d, the last row the song plays: %s", r.end_order,
                pattern, before.end_row, edit.what.c_str());
  r.changes.push_back(buf);
  if (delayed) {
    const std::string jumped = edit.what;
    if (!read_s3m_layout(b, l, error) ||
        !write_row_effect(b, l, pattern, before.end_row, COMMAND_BREAK, 0x63, used_channels(b, l),
                          edit, error))
      return r.problems.push_back(error), false;
    std::snprintf(buf, sizeof buf,
                  "  and %s: a pattern delay (SEx) holds that row, and libmikmod goes on from the "
                  "row after the one a delayed jump lands on, so the jump goes to order %d, row "
                  "63, and from there "
                  "to order %d, row 0",
                  edit.what.c_str(), jump_order, loop_order);
    r.changes.push_back(buf);
  }
  if (!edit.shared_with.empty()) {
    std::snprintf(buf, sizeof buf,
                  "  pattern %d's bytes are %s's too, so the pattern is edited in a copy of its "
                  "own at the end of the file, %s (the old bytes stay as they were)",
                  pattern, edit.shared_with.c_str(), hex(edit.pattern_to).c_str());
    r.changes.push_back(buf);
  }
  if (edit.moved) {
    std::snprintf(buf, sizeof buf,
                  "  pattern %d grew from %zu to %zu bytes and no longer fits where it was: moved "
                  "from %s to %s at the end of the file (its old bytes stay, unused)",
                  pattern, edit.old_packed, edit.new_packed, hex(edit.pattern_from).c_str(),
                  hex(edit.pattern_to).c_str());
    r.changes.push_back(buf);
  } else if (edit.new_packed != edit.old_packed) {
    std::snprintf(buf, sizeof buf, "  pattern %d grew from %zu to %zu bytes, in the room it had",
                  pattern, edit.old_packed, edit.new_packed);
    r.changes.push_back(buf);
  }

  if (!header_rows_kept(before_edits, b, r)) return false;
  S3mLayout edited;
  if (read_s3m_layout(b, edited, error) && edited.past_first_end != l.past_first_end) {
    const int first_end =
        int(std::find_if(l.order_list.begin(), l.order_list.end(),
                         [&](int o) { return o == 255 || (o >= l.patterns && o < 254); }) -
            l.order_list.begin());
    const bool marker = l.order_list[size_t(first_end)] == 255;
    r.problems.push_back(
        "order " + std::to_string(first_end) +
        (marker ? " is \"---\", the song's end" : " names a pattern the file does not have") +
        ", which ends the song for libmikmod unless a jump (Bxx) in the song names an order "
        "after it; the loop's jump takes the place of the only such jump, so the song would end "
        "there: " +
        (marker ? "remove the \"---\"" : "give order " + std::to_string(first_end) + " a pattern") +
        " (or choose the loop) in a tracker, then try again");
    return false;
  }
  // As the intro plays it now: the jump where it was asked, and nothing
  // different before it.
  Trace after;
  std::vector<int16_t> after_mix;
  if (!trace_song(b, SEAM_FRAMES + MIX_FREQUENCY, &after_mix, after, error))
    return r.problems.push_back(error), false;
  if (!after.jumped_back || after.end_position != before.end_position ||
      after.end_row != before.end_row ||
      after.to_position != (delayed ? loop_position - 1 : loop_position) ||
      after.landed_position != loop_position || after.landed_row != 0) {
    r.problems.push_back(
        "libmikmod does not play the jump as written (a fault of this tool): the module is not "
        "written");
    return false;
  }
  r.jump_seconds = double(after.landed_frame) / MIX_FREQUENCY;
  const size_t common = std::min(before_mix.size(), after_mix.size()) / 2;
  size_t same = 0;
  while (same < common && before_mix[2 * same] == after_mix[2 * same] &&
         before_mix[2 * same + 1] == after_mix[2 * same + 1])
    ++same;
  r.identical_frames = long(same);
  r.identical_seconds = double(same) / MIX_FREQUENCY;
  const long step = ROW_CHUNK_FRAMES;  // the trace's resolution
  if (std::labs(after.landed_frame - before.end_frame) > 2 * step ||
      long(same) < before.end_frame - step) {
    std::snprintf(
        buf, sizeof buf,
        "with the jump the song would end its round at %.3f s instead of %.3f s, or sound "
        "different from %.3f s on (a fault of this tool): the module is not written",
        double(after.landed_frame) / MIX_FREQUENCY, double(before.end_frame) / MIX_FREQUENCY,
        double(same) / MIX_FREQUENCY);
    r.problems.push_back(buf);
    return false;
  }
  r.seam_before_db = rms_of(after_mix, after.landed_frame - SEAM_FRAMES, after.landed_frame);
  r.seam_after_db = rms_of(after_mix, after.landed_frame, after.landed_frame + SEAM_FRAMES);
  return true;
}

}  // namespace

bool edit_music(const std::vector<uint8_t>& bytes, const MusicEdits& e, MusicEditReport& r) {
  r = MusicEditReport{};
  r.bytes = bytes;
  if (e.volume || e.fit_level) {
    if (!set_volume(r.bytes, e, r)) return false;
  }
  if (e.loop && !set_loop(r.bytes, e, r)) return false;
  if (e.loop || e.volume || e.fit_level) {
    std::string error;
    S3mLayout l;
    Trace t;
    if ((e.volume || e.fit_level) && read_s3m_layout(r.bytes, l, error) &&
        trace_song(r.bytes, -1, nullptr, t, error) && t.volume_order >= 0)
      r.warnings.push_back(
          "the song sets its global volume itself (effect V, first at order " +
          std::to_string(t.volume_order) + ", row " + std::to_string(t.volume_row) +
          "): from there on its level is the song's own, which this change keeps as it was");
    r.changes.push_back("Bytes changed: " + byte_changes(bytes, r.bytes));
  }
  return true;
}
