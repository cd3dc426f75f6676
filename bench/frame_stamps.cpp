// Preloaded into the built intro (LD_PRELOAD) to watch a real run: stamps
// each presented frame (SDL_UpdateRect) with gettimeofday, counts the music
// updates and the audio bytes mixed, and after INTRO_BENCH_FRAMES frames
// writes it all to INTRO_BENCH_STAMPS and presses button 9, so that the run
// ends by itself through the intro's own hand-over.
#include <SDL.h>
#include <dlfcn.h>
#include <mikmod.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long MAX_FRAMES = 100000;
long long stamps_us[MAX_FRAMES];
long frames_shown = 0;
long frames_wanted = -1;
unsigned long long music_updates = 0;
unsigned long long mix_calls = 0;
unsigned long long mixed_bytes = 0;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void write_stamps() {
  const char* path = std::getenv("INTRO_BENCH_STAMPS");
  if (path == nullptr) return;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return;
  MDRIVER** driver = reinterpret_cast<MDRIVER**>(dlsym(RTLD_DEFAULT, "md_driver"));
  const char* alias = (driver != nullptr && *driver != nullptr) ? (*driver)->Alias : "none";
  std::fprintf(out, "# driver %s\n# music_updates %llu\n# mix_calls %llu\n# mixed_bytes %llu\n",
               alias, music_updates, mix_calls, mixed_bytes);
  for (long i = 0; i < frames_shown; ++i) std::fprintf(out, "%lld\n", stamps_us[i]);
  std::fclose(out);
}

void press_quit() {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_JOYBUTTONDOWN;
  event.jbutton.which = 0;
  event.jbutton.button = 9;
  event.jbutton.state = SDL_PRESSED;
  SDL_PushEvent(&event);
}

}  // namespace

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  using UpdateRect = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
  static UpdateRect real = next<UpdateRect>("SDL_UpdateRect");
  real(screen, x, y, w, h);
  timeval now;
  gettimeofday(&now, nullptr);
  if (frames_wanted < 0) {
    const char* wanted = std::getenv("INTRO_BENCH_FRAMES");
    frames_wanted = wanted != nullptr ? std::atol(wanted) : 600;
    if (frames_wanted < 1 || frames_wanted > MAX_FRAMES) frames_wanted = 600;
  }
  if (frames_shown < MAX_FRAMES) stamps_us[frames_shown] = now.tv_sec * 1000000LL + now.tv_usec;
  if (++frames_shown == frames_wanted) {
    // The hand-over execs the next program: nothing runs at exit, so write now.
    write_stamps();
    press_quit();
  }
}

extern "C" void MikMod_Update(void) {
  using Update = void (*)(void);
  static Update real = next<Update>("MikMod_Update");
  ++music_updates;
  real();
}

// The software drivers' mixing call, reached through the library's own
// symbol table: how much audio each update mixes.
extern "C" ULONG VC_WriteBytes(SBYTE* buffer, ULONG bytes) {
  using WriteBytes = ULONG (*)(SBYTE*, ULONG);
  static WriteBytes real = next<WriteBytes>("VC_WriteBytes");
  ++mix_calls;
  mixed_bytes += bytes;
  return real(buffer, bytes);
}
