// Soundtrack mixing. The in-memory driver stands where libmikmod's disk
// writer would: the same software mixer, fed the same chunk per update, but
// into memory, so the WAV is written (and a video fed) by this tool itself
// and no file name ever goes through libmikmod's option strings.
#include "soundtrack.h"

#include <mikmod.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interrupt.h"
#include "music/driver_memory.h"
#include "music/music.h"
#include "part_file.h"

namespace {

constexpr int BYTES_PER_SAMPLE_FRAME = 4;  // 16-bit stereo, as MIX_MODE asks
constexpr int WAV_HEADER_BYTES = 44;
static_assert(SOUNDTRACK_CHUNK_FRAMES <= MEMORY_CHUNK_MAX_FRAMES, "a chunk the driver can mix");

// Each update's chunk into the stream being fed.
void feed(const int16_t* samples, long frames, void* to) {
  SoundtrackStream& stream = *static_cast<SoundtrackStream*>(to);
  std::copy_n(samples, frames * 2, stream.chunk.data());
  stream.length = frames;
  stream.taken = 0;
}

void put_u16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The header the disk writer gives a 16-bit stereo file of `frames` sample frames.
void wav_header(unsigned char* h, long frames) {
  const uint32_t data_bytes = static_cast<uint32_t>(frames * BYTES_PER_SAMPLE_FRAME);
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // PCM
  put_u16(h + 22, 2);
  put_u32(h + 24, MIX_FREQUENCY);
  put_u32(h + 28, MIX_FREQUENCY * BYTES_PER_SAMPLE_FRAME);
  put_u16(h + 32, BYTES_PER_SAMPLE_FRAME);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

// Where the song first jumps back, to the frame: libmikmod's software mixer
// runs the player's tick each md_mixfreq * 125 / (tempo * 50) frames, the
// first at frame 0, so the player's own tick, wrapped, counts the frames
// before the tick that goes back. A chunk holds many ticks.
struct LoopWatch {
  MikMod_player_t player = nullptr;
  const MODULE* module = nullptr;
  long tick_frame = 0;   // the frame the coming tick starts
  long loop_frame = -1;  // the first frame after the jump back, once played
};
LoopWatch loop_watch;

void watched_tick() {
  const int order = loop_watch.module->sngpos;
  loop_watch.player();
  if (loop_watch.loop_frame < 0 && loop_watch.module->sngpos < order)
    loop_watch.loop_frame = loop_watch.tick_frame;
  loop_watch.tick_frame += md_mixfreq * 125L / (loop_watch.module->bpm * 50L);
}

// The chunks up to `wanted` sample frames, the song's end, its jump back
// (`stop_at_loop`) or an interrupt, into `f`.
bool write_chunks(SoundtrackStream& stream, FILE* f, long wanted, bool stop_at_loop,
                  SoundtrackResult& result) {
  while (result.sample_frames < wanted) {
    if (interrupted()) {
      result.interrupted = true;
      return true;
    }
    if (!mix_chunk(stream)) break;
    long keep = std::min(stream.length, wanted - result.sample_frames);
    // A looping song plays forever: the whole song is one time through it,
    // up to the frame where the order goes back.
    if (stop_at_loop && loop_watch.loop_frame >= 0) {
      keep = std::min(keep, loop_watch.loop_frame - result.sample_frames);
      result.song_looped = true;
    }
    if (std::fwrite(stream.chunk.data(), BYTES_PER_SAMPLE_FRAME, static_cast<size_t>(keep), f) !=
        static_cast<size_t>(keep)) {
      return false;
    }
    stream.taken = stream.length;
    result.sample_frames += keep;
    if (result.song_looped) break;
  }
  return true;
}

// The song's samples into `f` after its header: up to `wanted` sample frames,
// the song's end, its first jump back (when `stop_at_loop`) or an interrupt.
bool write_samples(IntroState& s, SoundtrackStream& stream, FILE* f, long wanted, bool stop_at_loop,
                   SoundtrackResult& result) {
  if (stop_at_loop) {
    loop_watch = LoopWatch{};
    loop_watch.module = s.module;
    loop_watch.player = MikMod_RegisterPlayer(watched_tick);
  }
  const bool ok = write_chunks(stream, f, wanted, stop_at_loop, result);
  if (stop_at_loop) MikMod_RegisterPlayer(loop_watch.player);
  result.song_ended = !result.song_looped && !Player_Active();
  return ok;
}

}  // namespace

bool open_soundtrack(IntroState& s, SoundtrackStream& stream, std::string& error) {
  // Only this driver: no sound card is touched, whatever the machine has.
  select_memory_driver();
  MikMod_RegisterLoader(&load_s3m);
  stream.chunk.assign(static_cast<size_t>(SOUNDTRACK_CHUNK_FRAMES) * 2, 0);
  stream.length = stream.taken = 0;
  set_memory_output(SOUNDTRACK_CHUNK_FRAMES, feed, &stream);
  init_music_and_load(s);
  if (!s.music_ready || s.module == nullptr) {
    error = std::string("cannot play the module: ") + MikMod_strerror(MikMod_errno);
    return false;
  }
  start_music(s);
  return true;
}

bool mix_chunk(SoundtrackStream& stream) {
  if (!Player_Active()) return false;
  set_memory_output(SOUNDTRACK_CHUNK_FRAMES, feed, &stream);
  stream.length = stream.taken = 0;
  update_music();
  return stream.length > 0;
}

void take_samples(SoundtrackStream& stream, int16_t* samples, long count) {
  while (count > 0) {
    if (stream.taken == stream.length && !mix_chunk(stream)) {
      std::fill(samples, samples + count * 2, int16_t{0});
      return;
    }
    const long part = std::min(count, stream.length - stream.taken);
    std::copy_n(stream.chunk.data() + stream.taken * 2, part * 2, samples);
    stream.taken += part;
    samples += part * 2;
    count -= part;
  }
}

bool render_soundtrack(const std::string& path, double seconds, SoundtrackResult& result,
                       std::string& error) {
  result = SoundtrackResult{};
  static IntroState s;
  s = IntroState{};
  s.assets = &EMBEDDED_ASSETS;
  SoundtrackStream stream;
  if (!open_soundtrack(s, stream, error)) {
    error += " (for " + path + ")";
    shut_down_music(s);
    return false;
  }
  std::string part;
  const int fd = create_part_file(path, part, error);
  if (fd < 0) {
    shut_down_music(s);
    return false;
  }
  FILE* f = fdopen(fd, "wb");
  const double limit = seconds > 0 ? seconds : WHOLE_SONG_LIMIT_SECONDS;
  unsigned char header[WAV_HEADER_BYTES] = {};
  bool ok = f != nullptr && std::fwrite(header, 1, sizeof header, f) == sizeof header &&
            write_samples(s, stream, f, std::lround(limit * MIX_FREQUENCY), seconds <= 0, result);
  shut_down_music(s);
  if (ok && !result.interrupted) {
    wav_header(header, result.sample_frames);
    ok = std::fseek(f, 0, SEEK_SET) == 0 &&
         std::fwrite(header, 1, sizeof header, f) == sizeof header;
  }
  if (f != nullptr) {
    ok = std::fclose(f) == 0 && ok;
  } else {
    close(fd);
  }
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  if (ok && !result.interrupted && std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot name the finished file " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok || result.interrupted) unlink(part.c_str());
  release_part_file(part);
  if (ok && result.interrupted) error = "interrupted";
  return ok && !result.interrupted;
}
