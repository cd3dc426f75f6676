// Module check: the form and channels from the header, then the song
// played through a measuring driver of our own (libmikmod's software
// mixer with the intro's settings, no sound device, no file).
#include "music.h"

#include <mikmod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/embedded.h"
#include "music/music.h"

namespace {

// A song that neither ends nor jumps back is followed this far.
constexpr double PLAY_LIMIT_SECONDS = 20 * 60;
constexpr int MIX_CHUNK_BYTES = 8192;
// A song still playing this long after its pass through the order list loops.
constexpr long LOOP_MARGIN_SECONDS = 10;

struct Measure {
  long frames = 0;  // stereo sample pairs mixed
  int peak = 0;
  double sum_squares = 0;
  long clipped = 0;
};
Measure measure;

BOOL measure_present() { return 1; }
int measure_reset() {
  VC_Exit();
  return VC_Init();
}
void measure_pause() {}

void measure_update() {
  static SWORD buffer[MIX_CHUNK_BYTES / 2];
  const ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE*>(buffer), MIX_CHUNK_BYTES);
  const size_t n = bytes / 2;
  for (size_t i = 0; i < n; ++i) {
    const int v = std::abs(static_cast<int>(buffer[i]));
    measure.peak = std::max(measure.peak, v);
    measure.sum_squares += double(v) * v;
    if (v >= 32767) ++measure.clipped;
  }
  measure.frames += static_cast<long>(n / 2);
}

MDRIVER drv_measure = {
    nullptr, "measure", "intro-media measuring driver", 0, 255, "measure", "", nullptr,
    measure_present, VC_SampleLoad, VC_SampleUnload, VC_SampleSpace, VC_SampleLength,
    VC_Init, VC_Exit, measure_reset, VC_SetNumVoices, VC_PlayStart, VC_PlayStop,
    measure_update, measure_pause, VC_VoiceSetVolume, VC_VoiceGetVolume,
    VC_VoiceSetFrequency, VC_VoiceGetFrequency, VC_VoiceSetPanning, VC_VoiceGetPanning,
    VC_VoicePlay, VC_VoiceStop, VC_VoiceStopped, VC_VoiceGetPosition, VC_VoiceRealVolume};

bool starts_with(const std::vector<uint8_t>& b, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// What a file that is not an S3M is, when it can be told.
std::string other_form(const std::vector<uint8_t>& b) {
  if (starts_with(b, 0, "Extended Module: ")) return "an XM module (FastTracker 2)";
  if (starts_with(b, 0, "IMPM")) return "an IT module (Impulse Tracker)";
  if (starts_with(b, 0, "MMD")) return "an OctaMED module";
  static const char* const mod_tags[] = {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "OCTA"};
  for (const char* tag : mod_tags)
    if (starts_with(b, 1080, tag)) return "a MOD module (ProTracker)";
  if (b.size() >= 1084 && b[1082] == 'C' && (b[1083] == 'H' || b[1083] == 'N')) return "a MOD module";
  if (starts_with(b, 0, "OggS") || starts_with(b, 0, "RIFF") || starts_with(b, 0, "ID3") ||
      starts_with(b, 0, "fLaC") || (b.size() > 1 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
    return "a sound recording, not a tracker module";
  return "";
}

std::string seconds_text(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f s (%d:%04.1f)", s, static_cast<int>(s) / 60, std::fmod(s, 60.0));
  return buf;
}

MODULE* load(const std::vector<uint8_t>& bytes) {
  return Player_LoadMem(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                        MODULE_VOICES, 0);
}

// Plays until the song stops by itself or `limit` sample frames are mixed.
void play_until(MODULE* mod, long limit) {
  Player_Start(mod);
  while (Player_Active() && measure.frames < limit) MikMod_Update();
  Player_Stop();
}

// Twice: once with backward jumps ignored, which gives one pass through the
// order list, with its peak and level; then as the intro plays it (jumps
// followed), to see whether it is still playing well after that pass.
void play(const std::vector<uint8_t>& bytes, MusicReport& r) {
  measure = Measure{};
  MikMod_RegisterDriver(&drv_measure);
  MikMod_RegisterLoader(&load_s3m);
  md_mixfreq = MIX_FREQUENCY;
  md_mode = MIX_MODE;
  if (MikMod_Init("") != 0) {
    r.problems.push_back(std::string("libmikmod did not start: ") + MikMod_strerror(MikMod_errno));
    MikMod_Exit();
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
  const long limit = std::lround(PLAY_LIMIT_SECONDS * MIX_FREQUENCY);
  mod->loop = 0;
  play_until(mod, limit);
  Player_Free(mod);
  r.hit_limit = measure.frames >= limit;
  r.first_pass_seconds = double(measure.frames) / MIX_FREQUENCY;
  const double samples = 2.0 * std::max(1L, measure.frames);
  r.peak_dbfs = measure.peak > 0 ? 20 * std::log10(measure.peak / 32768.0) : -200;
  r.rms_dbfs = measure.sum_squares > 0 ? 10 * std::log10(measure.sum_squares / samples / (32768.0 * 32768.0)) : -200;
  r.clipped_samples = measure.clipped;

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

double message_pass_seconds() { return double(MESSAGE_LENGTH) * 20 / 60; }

bool check_music(const std::vector<uint8_t>& b, MusicReport& r) {
  r = MusicReport{};
  if (b.size() < 96 || !starts_with(b, 44, "SCRM")) {
    const std::string other = other_form(b);
    r.form = other.empty() ? "not a module that can be told" : other;
    r.problems.push_back(
        "this is " + r.form +
        "; the intro plays Scream Tracker 3 modules (S3M) only. Open it in a tracker that saves S3M, for "
        "example Schism Tracker (Debian package schismtracker), and save it as .s3m (at most 16 channels)");
    return false;
  }
  r.form = "S3M";
  for (int ch = 0; ch < 32; ++ch)
    if (b[64 + size_t(ch)] < 128) ++r.enabled_channels;
  if (r.enabled_channels > 16) {
    r.problems.push_back(std::to_string(r.enabled_channels) +
                         " channels are enabled, and the intro mixes at most 16: move the notes of the extra "
                         "channels onto fewer ones (or disable the channels) in the tracker, then save again");
    return false;
  }
  play(b, r);
  if (!r.problems.empty()) return false;
  if (r.peak_dbfs <= -90) {
    r.problems.push_back("it plays silence as the intro mixes it: check the sample and global volumes");
    return false;
  }
  const double pass = message_pass_seconds();
  char buf[400];
  // A loop is what the intro wants: reported by the caller, not warned about.
  if (r.loops) {
  } else if (r.hit_limit) {
    r.warnings.push_back("it was still playing after " + seconds_text(PLAY_LIMIT_SECONDS) +
                         "; the check stopped there");
  } else {
    std::snprintf(buf, sizeof buf, "it ends after %s and the intro does not start it again: %s To play it "
                  "for as long as the intro runs, end its last pattern with a jump back (effect Bxx, "
                  "xx the order to repeat from)",
                  seconds_text(r.first_pass_seconds).c_str(),
                  r.first_pass_seconds < pass
                      ? ("the rest of the first pass of the message (" + seconds_text(pass) + ") is silent.").c_str()
                      : ("the music stops during the message's later passes (one pass is " +
                         seconds_text(pass) + ").").c_str());
    r.warnings.push_back(buf);
  }
  if (r.clipped_samples > 0)
    r.warnings.push_back(std::to_string(r.clipped_samples) +
                         " samples reach full scale, so the mix clips: lower the global volume or the "
                         "sample volumes in the tracker");
  if (r.rms_dbfs < -30)
    r.warnings.push_back("it is quiet (level below -30 dBFS): raise the global volume in the tracker");
  return true;
}
