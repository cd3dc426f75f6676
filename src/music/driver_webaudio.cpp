// Web Audio output for the module player, paced by the frame loop: each
// update tops the page's queue up to its length and hands the samples over.
#include "music/driver_webaudio.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "web/page.h"

namespace {

constexpr int DEFAULT_FRAGMENT_LOG2 = 12, MIN_FRAGMENT_LOG2 = 7, MAX_FRAGMENT_LOG2 = 17;
constexpr int DEFAULT_FRAGMENT_COUNT = 2, MIN_FRAGMENT_COUNT = 2, MAX_FRAGMENT_COUNT = 255;

int queue_bytes = (1 << DEFAULT_FRAGMENT_LOG2) * DEFAULT_FRAGMENT_COUNT;
SBYTE* buffer = nullptr;
int frame_bytes = 0;
bool mixer_ready = false;
bool output_open = false;

// The value of `key=` in a comma-separated option string, if it is a plain
// number within [lo, hi].
int option_value(const char* options, const char* key, int lo, int hi, int fallback) {
  const size_t key_length = std::strlen(key);
  for (const char* item = options; item != nullptr && *item != '\0';) {
    const char* end = std::strchr(item, ',');
    if (std::strncmp(item, key, key_length) == 0 && item[key_length] == '=') {
      const char* digits = item + key_length + 1;
      char* stop = nullptr;
      const long value = std::strtol(digits, &stop, 10);
      const bool plain = stop != digits && (*stop == '\0' || *stop == ',') && digits[0] >= '0' &&
                         digits[0] <= '9';
      return plain && value >= lo && value <= hi ? static_cast<int>(value) : fallback;
    }
    item = end != nullptr ? end + 1 : nullptr;
  }
  return fallback;
}

void release() {
  if (mixer_ready) VC_Exit();
  mixer_ready = false;
  if (output_open) intro_audio_close();
  output_open = false;
  delete[] buffer;
  buffer = nullptr;
}

// Tops the queue up with what `fill` mixes; never more than the queue's room.
void feed(ULONG (*fill)(SBYTE*, ULONG)) {
  if (!output_open) return;
  const int room = queue_bytes - intro_audio_queued_frames() * frame_bytes;
  if (room < frame_bytes) return;
  const ULONG mixed = fill(buffer, static_cast<ULONG>(room - room % frame_bytes));
  intro_audio_write(reinterpret_cast<const int16_t*>(buffer), static_cast<int>(mixed) / frame_bytes);
}

// As with the desktop's drivers, an empty string later must not undo the
// options given at registration.
void webaudio_command_line(const CHAR* text) {
  if (text != nullptr && text[0] != '\0') queue_bytes = webaudio_queue_bytes(text);
}

int channels() { return (md_mode & DMODE_STEREO) ? 2 : 1; }

// The page mixes nothing itself: 16-bit samples at the mixer's rate only.
BOOL webaudio_is_present() {
  if ((md_mode & DMODE_16BITS) == 0 || (md_mode & DMODE_FLOAT) != 0) return 0;
  if (!intro_audio_open(md_mixfreq, channels())) return 0;
  intro_audio_close();
  return 1;
}

int webaudio_init() {
  release();
  if (!webaudio_is_present() || !intro_audio_open(md_mixfreq, channels())) {
    MikMod_errno = MMERR_OPENING_AUDIO;
    return 1;
  }
  output_open = true;
  frame_bytes = 2 * channels();
  buffer = new (std::nothrow) SBYTE[queue_bytes];
  if (buffer == nullptr) {
    release();
    MikMod_errno = MMERR_OUT_OF_MEMORY;
    return 1;
  }
  if (VC_Init() != 0) {
    release();
    return 1;
  }
  mixer_ready = true;
  return 0;
}

void webaudio_exit() { release(); }

int webaudio_reset() {
  webaudio_exit();
  return webaudio_init();
}

void webaudio_play_stop() {
  VC_PlayStop();
  // What is queued would play on after the stop.
  if (output_open) intro_audio_flush();
}

void webaudio_update() { feed(VC_WriteBytes); }
void webaudio_pause() { feed(VC_SilenceBytes); }

}  // namespace

int webaudio_queue_bytes(const char* options) {
  const int log2 = option_value(options, "buffer", MIN_FRAGMENT_LOG2, MAX_FRAGMENT_LOG2, DEFAULT_FRAGMENT_LOG2);
  const int count = option_value(options, "count", MIN_FRAGMENT_COUNT, MAX_FRAGMENT_COUNT, DEFAULT_FRAGMENT_COUNT);
  return (1 << log2) * count;
}

MDRIVER drv_webaudio = {
    nullptr,
    "Web Audio (frame-paced)",
    "Web Audio frame-paced driver v1.0",
    0,
    255,
    "webaudio",
    "buffer:r:7,17,12:Fragment size (as a power of two)\n"
    "count:r:2,255,2:Fragment count\n",
    webaudio_command_line,
    webaudio_is_present,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    webaudio_init,
    webaudio_exit,
    webaudio_reset,
    VC_SetNumVoices,
    VC_PlayStart,
    webaudio_play_stop,
    webaudio_update,
    webaudio_pause,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};
