// render_music: developer tool that plays an S3M through libmikmod with the
// intro's mixer settings and writes the result to a WAV file, so the music can
// be measured (sox stats, spectrograms) exactly as the intro will sound.
//
// usage: render_music IN.s3m OUT.wav [seconds]
// Stops where the song ends or first jumps back to an earlier order (within
// one of the disk writer's chunks), or after `seconds`; a song that does
// neither stops after half an hour. Prints the song length as libmikmod
// played it.

#include <mikmod.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Mixer settings of the intro itself (see src/music).
const UWORD kMixFreq = 22100;
const UWORD kMixMode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
const int kVoices = 16;
const int kBytesPerFrame = 4;  // 16-bit stereo
// Without a limit: a song that neither ends nor jumps back.
const double kDefaultLimitSeconds = 1800;
// A WAV's header states its size in 32 bits; the writer may go a chunk past the limit.
const double kWavChunkBytes = 65536;
const double kMaxSeconds =
    std::floor((4294967295.0 - 44 - kWavChunkBytes) / kBytesPerFrame / kMixFreq);

bool read_file(const char* path, std::vector<char>& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return !out.empty();
}

long file_size(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s IN.s3m OUT.wav [seconds]\n", argv[0]);
    return 2;
  }
  const char* in_path = argv[1];
  const char* out_path = argv[2];
  double limit = kDefaultLimitSeconds;
  if (argc == 4) {
    char* end = nullptr;
    limit = std::strtod(argv[3], &end);
    if (end == argv[3] || *end != '\0' || !(limit > 0)) {
      std::fprintf(stderr, "render_music: bad seconds limit '%s'\n", argv[3]);
      return 2;
    }
    if (limit > kMaxSeconds) {
      std::fprintf(stderr,
                   "render_music: a WAV file holds at most %.0f s at %u Hz (4 GB), not %s s\n",
                   kMaxSeconds, unsigned(kMixFreq), argv[3]);
      return 2;
    }
  }

  std::vector<char> data;
  if (!read_file(in_path, data)) {
    std::fprintf(stderr, "render_music: cannot read %s\n", in_path);
    return 1;
  }

  // Only the disk writer: a sound-card driver would need hardware and the
  // SDL driver would drag SDL2 into the process.
  MikMod_RegisterDriver(&drv_wav);
  MikMod_RegisterLoader(&load_s3m);

  // With md_device left at 0 MikMod_Init drops its option string, so the
  // file name goes to the driver directly.
  std::string opt = std::string("file=") + out_path;
  drv_wav.CommandLine(const_cast<CHAR*>(opt.c_str()));

  md_mixfreq = kMixFreq;
  md_mode = kMixMode;
  if (MikMod_Init("")) {
    std::fprintf(stderr, "render_music: MikMod_Init: %s\n", MikMod_strerror(MikMod_errno));
    return 1;
  }

  MODULE* mod = Player_LoadMem(data.data(), static_cast<int>(data.size()), kVoices, 0);
  if (!mod) {
    std::fprintf(stderr, "render_music: load failed: %s\n", MikMod_strerror(MikMod_errno));
    MikMod_Exit();
    return 1;
  }
  std::printf("title: %s\ntype: %s\nchannels: %d  instruments: %d  patterns: %d  orders: %d\n",
              mod->songname ? mod->songname : "", mod->modtype ? mod->modtype : "", mod->numchn,
              mod->numins, mod->numpat, mod->numpos);

  Player_Start(mod);
  bool ended = false, jumped_back = false;
  int last_position = 0;
  while (true) {
    if (!Player_Active()) {
      ended = true;
      break;
    }
    if (mod->sngpos < last_position) {
      jumped_back = true;
      break;
    }
    last_position = mod->sngpos;
    if (mod->sngtime / 1024.0 >= limit) break;
    MikMod_Update();
  }
  double song_seconds = mod->sngtime / 1024.0;
  Player_Stop();
  Player_Free(mod);
  MikMod_Exit();  // closes and finalises the WAV file

  long size = file_size(out_path);
  if (size < 44) {
    std::fprintf(stderr, "render_music: no output written to %s\n", out_path);
    return 1;
  }
  double wav_seconds = static_cast<double>(size - 44) / kBytesPerFrame / kMixFreq;
  std::printf("%s after %.2f s of song time (%.2f s written)\n",
              ended         ? "song ended"
              : jumped_back ? "song jumped back"
                            : "stopped at limit",
              song_seconds, wav_seconds);
  std::printf("length: %.2f\n", song_seconds);
  return 0;
}
