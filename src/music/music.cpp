// Module playback with libmikmod, mixed in software on the program's thread.
#include "music/music.h"

#include <cstdio>

#include "music/drivers.h"

namespace {

RwModuleReader& of(MREADER* reader) { return *reinterpret_cast<RwModuleReader*>(reader); }

int reader_seek(MREADER* reader, long offset, int whence) {
  RwModuleReader& r = of(reader);
  if (whence == SEEK_SET) offset += r.start;
  const long pos = SDL_RWseek(r.stream, static_cast<int>(offset), whence);
  return pos < r.start;  // non-zero: failed, or before the module
}

long reader_tell(MREADER* reader) {
  RwModuleReader& r = of(reader);
  return SDL_RWseek(r.stream, 0, SEEK_CUR) - r.start;
}

BOOL reader_read(MREADER* reader, void* buffer, size_t size) {
  return SDL_RWread(of(reader).stream, buffer, static_cast<int>(size), 1);
}

int reader_get(MREADER* reader) {
  unsigned char byte;
  return SDL_RWread(of(reader).stream, &byte, 1, 1) == 1 ? byte : -1;
}

BOOL reader_eof(MREADER* reader) {
  RwModuleReader& r = of(reader);
  return reader_tell(reader) >= r.end - r.start;
}

}  // namespace

void init_module_reader(RwModuleReader& reader, SDL_RWops* stream) {
  reader = RwModuleReader{};
  reader.core.Seek = reader_seek;
  reader.core.Tell = reader_tell;
  reader.core.Read = reader_read;
  reader.core.Get = reader_get;
  reader.core.Eof = reader_eof;
  reader.stream = stream;
  reader.start = SDL_RWseek(stream, 0, SEEK_CUR);
  SDL_RWseek(stream, 0, SEEK_END);
  reader.end = SDL_RWseek(stream, 0, SEEK_CUR);
  SDL_RWseek(stream, static_cast<int>(reader.start), SEEK_SET);
}

MODULE* load_module_rw(SDL_RWops* stream, int maxchan) {
  if (stream == nullptr) return nullptr;
  RwModuleReader reader;
  init_module_reader(reader, stream);
  return Player_LoadGeneric(&reader.core, maxchan, 0);
}

void setup_music(IntroState& s) {
  std::puts("register all the drivers");
  register_output_drivers(OSS_OPTIONS);
  std::puts("register MOD loader");
  MikMod_RegisterLoader(&load_s3m);
  std::puts("initialize the library");
  init_music_and_load(s);
}

void init_music_and_load(IntroState& s) {
  md_mixfreq = MIX_FREQUENCY;
  md_mode = MIX_MODE;
  // On the desktop and in the browser the silent driver is registered last,
  // so initialisation finds a driver even without a sound device; the
  // handheld registers OSS alone, and there it fails without /dev/dsp.
  // Whenever it fails, the intro stays silent rather than loading into an
  // uninitialised mixer.
  s.music_init_called = true;
  if (MikMod_Init("") != 0) return;
  s.music_ready = true;
  s.module_stream =
      SDL_RWFromConstMem(s.assets->music.bytes, static_cast<int>(s.assets->music.size));
  s.module = load_module_rw(s.module_stream, MODULE_VOICES);
}

void start_music(IntroState& s) {
  if (s.module != nullptr) Player_Start(s.module);
}

void update_music() {
  if (Player_Active()) MikMod_Update();
}

void stop_music(IntroState& s) {
  if (s.module == nullptr) return;
  Player_Stop();
  Player_Free(s.module);
  s.module = nullptr;
}

void shut_down_music(IntroState& s) {
  // Only a skipped intro still holds its module here; button 9 freed it otherwise.
  stop_music(s);
  // Also after a failed MikMod_Init, which leaves drivers to release. Before
  // any MikMod_Init (an intro skipped for want of a display) the library
  // holds nothing, and MikMod_Exit would follow a null driver.
  if (s.music_init_called) MikMod_Exit();
  s.music_ready = s.music_init_called = false;
  if (s.module_stream != nullptr) SDL_RWclose(s.module_stream);
  s.module_stream = nullptr;
}
