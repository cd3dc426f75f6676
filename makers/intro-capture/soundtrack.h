// The soundtrack: the intro's module and mixer settings, mixed by the
// in-memory driver (no sound card, and no file named to libmikmod), a chunk
// at a time as the samples are asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "intro_state.h"

// Each MikMod_Update mixes one chunk of this many stereo sample frames, as
// libmikmod's own disk writer does, so the samples are the ones it writes.
constexpr long SOUNDTRACK_CHUNK_FRAMES = 8192;

// Mixed samples not yet handed out.
struct SoundtrackStream {
  std::vector<int16_t> chunk;  // interleaved stereo, SOUNDTRACK_CHUNK_FRAMES
  long length = 0;             // sample frames mixed into chunk
  long taken = 0;              // of those, already handed out
};

// Selects the in-memory driver, registers the S3M loader, starts libmikmod and
// loads and starts the embedded module in `s` (shut_down_music(s) ends it).
bool open_soundtrack(IntroState& s, SoundtrackStream& stream, std::string& error);

// Mixes the next chunk; false, mixing nothing, once the song is over (ended
// by itself, or stopped by button 9).
bool mix_chunk(SoundtrackStream& stream);

// The next `count` stereo sample frames, mixed as needed; silence once the
// song is over.
void take_samples(SoundtrackStream& stream, int16_t* samples, long count);

struct SoundtrackResult {
  long sample_frames = 0;    // stereo sample pairs in the file
  bool song_ended = false;   // the module stopped by itself before any limit
  bool song_looped = false;  // the song jumped back into itself, where the file ends
  bool interrupted = false;  // Ctrl-C or a kill came first: no file is written
};

// Writes the soundtrack as a WAV file at `path`, under a temporary name
// beside it until it is whole. seconds <= 0: the whole song once through: up
// to its end, or up to its first jump back for a song that loops (at most
// WHOLE_SONG_LIMIT_SECONDS).
bool render_soundtrack(const std::string& path, double seconds, SoundtrackResult& result,
                       std::string& error);

constexpr double WHOLE_SONG_LIMIT_SECONDS = 1800;
