// Music: the module player set-up, loading the module from memory through a
// reader over an SDL stream, and stopping it.
#pragma once

#include "intro_state.h"

constexpr int MIX_FREQUENCY = 22100;
constexpr UWORD MIX_MODE = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;  // 0x000B
constexpr int MODULE_VOICES = 16;
// Two OSS fragments of 2^12 bytes: short enough that the music follows the picture.
constexpr const char* OSS_OPTIONS = "buffer=12,count=2";

// The reader handed to the library: a whole MREADER first (the library keeps
// its own fields there), then the stream and its bounds.
struct RwModuleReader {
  MREADER core;
  long start;
  long end;
  SDL_RWops* stream;
};

void init_module_reader(RwModuleReader& reader, SDL_RWops* stream);
MODULE* load_module_rw(SDL_RWops* stream, int maxchan);

// Registers the drivers and the S3M loader, initialises the library and loads
// the module. Prints the three progress lines.
void setup_music(IntroState& s);

// The part after the registrations: mixer settings, MikMod_Init, loading the
// embedded module. For tools that register a driver of their own.
void init_music_and_load(IntroState& s);

void start_music(IntroState& s);
// Once the song is over by itself, Player_Active() is false and this does nothing.
void update_music();
// Button 9: stops and frees the module; a second call does nothing.
void stop_music(IntroState& s);
// Shutdown: the library first, then the stream the module came from.
void shut_down_music(IntroState& s);
