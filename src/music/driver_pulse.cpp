// PulseAudio output for the module player, paced by the frame loop: each
// MikMod_Update mixes only what the server has room for and hands it over
// without waiting, so the music never holds up a frame. A plain pa_mainloop,
// turned by hand, keeps everything on the caller's thread.
#include "music/driver_pulse.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "music/driver_options.h"

namespace {

// How long start-up may wait for the server, per step (connect, stream).
constexpr uint64_t CONNECT_BUDGET_US = 1000000;
// Events handled per turn of the loop in Update, so a flood cannot stall a frame.
constexpr int MAX_EVENTS_PER_TURN = 32;

struct Link {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
};

struct DriverState {
  Link link;
  SBYTE* buffer = nullptr;
  size_t capacity = 0;  // bytes, whole frames
  size_t frame_bytes = 0;
  uint32_t bytes_per_second = 0;
  bool mixer_ready = false;
  // After the server is lost the song still runs on the clock, mixed and dropped.
  uint64_t silent_since_us = 0;
  uint64_t silent_mixed = 0;
  PulseStatus status;
};

DriverOptions options;
DriverState driver;

uint64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// --- the connection ---

enum class Progress { Pending, Ready, Failed };

Progress context_progress(pa_context* context) {
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) return Progress::Ready;
  return PA_CONTEXT_IS_GOOD(state) ? Progress::Pending : Progress::Failed;
}

Progress stream_progress(pa_stream* stream) {
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) return Progress::Ready;
  return PA_STREAM_IS_GOOD(state) ? Progress::Pending : Progress::Failed;
}

// Turns the loop until `check` settles, never past the budget: with no server
// (or a silent one) start-up gives up promptly instead of hanging.
template <typename Check>
bool wait_until_ready(pa_mainloop* loop, Check check, uint64_t budget_us) {
  const uint64_t deadline = now_us() + budget_us;
  for (;;) {
    const Progress progress = check();
    if (progress != Progress::Pending) return progress == Progress::Ready;
    const uint64_t now = now_us();
    if (now >= deadline) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(deadline - now)) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    if (pa_mainloop_dispatch(loop) < 0) return false;
  }
}

// Handles whatever has arrived, without waiting for anything more.
void pump(pa_mainloop* loop) {
  for (int i = 0; i < MAX_EVENTS_PER_TURN; ++i) {
    if (pa_mainloop_iterate(loop, 0, nullptr) <= 0) return;
  }
}

void close_link(Link& link) {
  if (link.stream != nullptr) {
    pa_stream_set_underflow_callback(link.stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(link.stream))) pa_stream_disconnect(link.stream);
    pa_stream_unref(link.stream);
  }
  if (link.context != nullptr) {
    pa_context_disconnect(link.context);
    pa_context_unref(link.context);
  }
  if (link.loop != nullptr) pa_mainloop_free(link.loop);
  link = Link{};
}

void count_underflow(pa_stream*, void* userdata) {
  ++static_cast<PulseStatus*>(userdata)->underflows;
}

bool sample_spec_for_mixer(pa_sample_spec& sample_format) {
  if (md_mode & DMODE_FLOAT) {
    sample_format.format = PA_SAMPLE_FLOAT32NE;
  } else {
    sample_format.format = (md_mode & DMODE_16BITS) ? PA_SAMPLE_S16NE : PA_SAMPLE_U8;
  }
  sample_format.rate = md_mixfreq;
  sample_format.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
  return pa_sample_spec_valid(&sample_format) != 0;
}

// Connects to the server and opens a playback stream in the mixer's format.
bool open_link(Link& link, const pa_sample_spec& sample_format) {
  link.loop = pa_mainloop_new();
  if (link.loop == nullptr) return false;
  link.context = pa_context_new(pa_mainloop_get_api(link.loop), "QUORVAN intro");
  if (link.context == nullptr) return false;
  // Never start a server of our own: a machine without one gets the silent driver.
  const char* server = options.server[0] != '\0' ? options.server : nullptr;
  if (pa_context_connect(link.context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  if (!wait_until_ready(
          link.loop, [&] { return context_progress(link.context); }, CONNECT_BUDGET_US)) {
    return false;
  }

  link.stream = pa_stream_new(link.context, "music", &sample_format, nullptr);
  if (link.stream == nullptr) return false;
  // The OSS fragments carried over: `count` of them queued in all, refilled one
  // at a time. Playback starts once the first fragment is in.
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = driver_queue_length(options);
  attr.prebuf = driver_request_size(options);
  attr.minreq = driver_request_size(options);
  attr.fragsize = static_cast<uint32_t>(-1);
  // The queue length counts the server's own latency too, as a sound card's
  // fragments are all there is between the mixer and the speaker.
  const pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
  const char* sink = options.sink[0] != '\0' ? options.sink : nullptr;
  if (pa_stream_connect_playback(link.stream, sink, &attr, flags, nullptr, nullptr) < 0) {
    return false;
  }
  return wait_until_ready(
      link.loop, [&] { return stream_progress(link.stream); }, CONNECT_BUDGET_US);
}

bool link_alive(const Link& link) {
  return pa_context_get_state(link.context) == PA_CONTEXT_READY &&
         pa_stream_get_state(link.stream) == PA_STREAM_READY;
}

// --- mixing ---

void release() {
  if (driver.mixer_ready) VC_Exit();
  driver.mixer_ready = false;
  close_link(driver.link);
  delete[] driver.buffer;
  driver.buffer = nullptr;
  driver.capacity = 0;
  driver.status.streaming = false;
}

void go_silent() {
  if (driver.status.failed) return;
  driver.status.failed = true;
  driver.silent_since_us = now_us();
  driver.silent_mixed = 0;
  std::fputs("PulseAudio: lost the server, the music goes on silently\n", stderr);
}

// Without a server the song keeps its pace: mix as much as real time has
// moved on since the loss (at most a buffer's worth per call) and drop it.
void mix_to_nowhere(ULONG (*fill)(SBYTE*, ULONG)) {
  const uint64_t elapsed = now_us() - driver.silent_since_us;
  uint64_t due = elapsed * driver.bytes_per_second / 1000000u;
  due -= due % driver.frame_bytes;
  if (due <= driver.silent_mixed) return;
  uint64_t bytes = due - driver.silent_mixed;
  if (bytes > driver.capacity) bytes = driver.capacity;  // a long stall is skipped, not caught up
  fill(driver.buffer, static_cast<ULONG>(bytes));
  driver.silent_mixed = due;
}

// One turn: take in the server's news, then fill what it has room for.
void feed(ULONG (*fill)(SBYTE*, ULONG)) {
  if (!driver.status.streaming) return;
  if (driver.status.failed) {
    mix_to_nowhere(fill);
    return;
  }
  pa_mainloop* loop = driver.link.loop;
  pump(loop);
  if (!link_alive(driver.link)) {
    go_silent();
    return;
  }
  size_t room = pa_stream_writable_size(driver.link.stream);
  if (room == static_cast<size_t>(-1)) {
    go_silent();
    return;
  }
  if (room > driver.capacity) room = driver.capacity;
  room -= room % driver.frame_bytes;
  if (room == 0) return;
  const ULONG mixed = fill(driver.buffer, static_cast<ULONG>(room));
  // No free callback: the library copies the block, the buffer is ours again at once.
  if (pa_stream_write(driver.link.stream, driver.buffer, mixed, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
    go_silent();
    return;
  }
  driver.status.bytes_written += mixed;
  // Send it now rather than on the next frame's turn.
  pump(loop);
}

// --- the driver's operations ---

// The library hands a driver it was told to use the caller's option string on
// every (re)initialisation, often "": that must not undo the options set at
// registration.
void pulse_command_line(const CHAR* text) {
  if (text != nullptr && text[0] != '\0') options = parse_driver_options(text);
}

BOOL pulse_is_present() {
  pa_sample_spec sample_format;
  if (!sample_spec_for_mixer(sample_format)) return 0;
  Link probe;
  const bool present = open_link(probe, sample_format);
  close_link(probe);
  return present ? 1 : 0;
}

int pulse_init() {
  release();
  driver.status = PulseStatus{};
  pa_sample_spec sample_format;
  if (!sample_spec_for_mixer(sample_format) || !open_link(driver.link, sample_format)) {
    release();
    MikMod_errno = MMERR_OPENING_AUDIO;
    return 1;
  }
  const pa_buffer_attr* granted = pa_stream_get_buffer_attr(driver.link.stream);
  driver.status.target_length = granted->tlength;
  driver.status.request_size = granted->minreq;
  driver.status.prebuffer = granted->prebuf;
  driver.frame_bytes = pa_frame_size(&sample_format);
  driver.bytes_per_second = static_cast<uint32_t>(pa_bytes_per_second(&sample_format));
  // Room for the whole queue, so that one write per frame is always enough.
  size_t capacity = granted->tlength;
  if (capacity < driver_queue_length(options)) capacity = driver_queue_length(options);
  capacity -= capacity % driver.frame_bytes;
  driver.buffer = new (std::nothrow) SBYTE[capacity];
  if (driver.buffer == nullptr) {
    release();
    MikMod_errno = MMERR_OUT_OF_MEMORY;
    return 1;
  }
  driver.capacity = capacity;
  pa_stream_set_underflow_callback(driver.link.stream, count_underflow, &driver.status);
  if (VC_Init() != 0) {
    release();
    return 1;
  }
  driver.mixer_ready = true;
  driver.status.streaming = true;
  return 0;
}

// Also called after a failed Init, with whatever that left behind.
void pulse_exit() { release(); }

int pulse_reset() {
  pulse_exit();
  return pulse_init();
}

int pulse_play_start() { return VC_PlayStart(); }

void pulse_play_stop() {
  VC_PlayStop();
  if (!driver.status.streaming || driver.status.failed) return;
  // What is still queued would play on after the stop; drop it.
  pa_operation* flush = pa_stream_flush(driver.link.stream, nullptr, nullptr);
  if (flush != nullptr) pa_operation_unref(flush);
  pump(driver.link.loop);
}

void pulse_update() { feed(VC_WriteBytes); }

// A paused song still keeps the stream fed, with silence.
void pulse_pause() { feed(VC_SilenceBytes); }

}  // namespace

PulseStatus pulse_driver_status() { return driver.status; }

MDRIVER drv_pulseframe = {
    nullptr,
    "PulseAudio (frame-paced)",
    "PulseAudio frame-paced driver v1.0",
    0,
    255,
    "pulseframe",
    "buffer:r:7,17,12:Fragment size (as a power of two)\n"
    "count:r:2,255,2:Fragment count\n"
    "server:t::PulseAudio server (default: the usual one)\n"
    "sink:t::Sink name (default: the server's)\n",
    pulse_command_line,
    pulse_is_present,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    pulse_init,
    pulse_exit,
    pulse_reset,
    VC_SetNumVoices,
    pulse_play_start,
    pulse_play_stop,
    pulse_update,
    pulse_pause,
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
