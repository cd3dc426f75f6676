// Web Audio output for the module player, paced by the frame loop: each
// update tops the page's queue up to its length and hands the samples over.
#include "music/driver_webaudio.h"

#include <new>

#include "music/driver_options.h"
#include "web/page.h"

namespace {

uint32_t queue_bytes = driver_queue_length(DriverOptions{});
SBYTE* buffer = nullptr;
int frame_bytes = 0;
bool mixer_ready = false;
bool output_open = false;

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
  const int room = static_cast<int>(queue_bytes) - intro_audio_queued_frames() * frame_bytes;
  if (room < frame_bytes) return;
  const ULONG mixed = fill(buffer, static_cast<ULONG>(room - room % frame_bytes));
  intro_audio_write(reinterpret_cast<const int16_t*>(buffer),
                    static_cast<int>(mixed) / frame_bytes);
}

// As with the desktop's drivers, an empty string later must not undo the
// options given at registration.
void webaudio_command_line(const CHAR* text) {
  if (text != nullptr && text[0] != '\0')
    queue_bytes = driver_queue_length(parse_driver_options(text));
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
