// Soundtrack rendering. The disk writer mixes a fixed chunk per update, so
// the length is measured by what reached the file, and the file is cut back
// to the exact number of samples asked for.
#include "soundtrack.h"

#include <mikmod.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "intro_state.h"
#include "music/music.h"

namespace {

constexpr int BYTES_PER_SAMPLE_FRAME = 4;  // 16-bit stereo, as MIX_MODE asks
// What stdio may still hold back from the file while the song plays.
constexpr long WRITE_BUFFER_SLACK = 65536;

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void write_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Cuts the data chunk to at most `max_frames` sample frames and mends the
// RIFF and data sizes; gives the number of frames left.
bool trim_wav(const std::string& path, long max_frames, long& frames, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  unsigned char header[44];
  if (f == nullptr || std::fread(header, 1, sizeof header, f) != sizeof header ||
      std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
      std::memcmp(header + 36, "data", 4) != 0) {
    error = "the disk writer left no WAV file at " + path;
    if (f != nullptr) std::fclose(f);
    return false;
  }
  const long on_disk = (file_size(path) - 44) / BYTES_PER_SAMPLE_FRAME;
  frames = std::min<long>(on_disk, max_frames);
  const uint32_t data_bytes = static_cast<uint32_t>(frames * BYTES_PER_SAMPLE_FRAME);
  write_u32(header + 4, 36 + data_bytes);
  write_u32(header + 40, data_bytes);
  const bool ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, f) == 44 &&
                  std::fflush(f) == 0 && ftruncate(fileno(f), 44 + static_cast<off_t>(data_bytes)) == 0;
  std::fclose(f);
  if (!ok) error = "cannot finish " + path;
  return ok;
}

}  // namespace

bool render_soundtrack(const std::string& path, double seconds, SoundtrackResult& result,
                       std::string& error) {
  // Only the disk writer: no sound card is touched, whatever the machine has.
  MikMod_RegisterDriver(&drv_wav);
  MikMod_RegisterLoader(&load_s3m);
  // MikMod_Init("") drops its options when it picks the driver itself.
  std::string option = "file=" + path;
  drv_wav.CommandLine(option.data());

  static IntroState s;
  s = IntroState{};
  s.assets = &EMBEDDED_ASSETS;
  init_music_and_load(s);
  if (!s.music_ready || s.module == nullptr) {
    error = std::string("cannot play the module into ") + path + ": " + MikMod_strerror(MikMod_errno);
    shut_down_music(s);
    return false;
  }
  const double limit = seconds > 0 ? seconds : WHOLE_SONG_LIMIT_SECONDS;
  const long wanted = std::lround(limit * MIX_FREQUENCY);
  const long wanted_bytes = 44 + wanted * BYTES_PER_SAMPLE_FRAME + WRITE_BUFFER_SLACK;
  start_music(s);
  // A looping song plays forever: the whole song is one time through it, up
  // to the update in which the order goes back.
  int order = s.module->sngpos;
  while (Player_Active() && file_size(path) < wanted_bytes) {
    update_music();
    if (seconds <= 0 && s.module->sngpos < order) {
      result.song_looped = true;
      break;
    }
    order = s.module->sngpos;
  }
  result.song_ended = !result.song_looped && !Player_Active();
  shut_down_music(s);  // MikMod_Exit closes the file and writes its header
  return trim_wav(path, wanted, result.sample_frames, error);
}
