// The soundtrack as a WAV file: the intro's module and mixer settings,
// played through libmikmod's disk writer instead of a sound card.
#pragma once

#include <string>

struct SoundtrackResult {
  long sample_frames = 0;  // stereo sample pairs in the file
  bool song_ended = false; // the module stopped by itself before any limit
  bool song_looped = false; // the song jumped back into itself, where the file ends
};

// seconds <= 0: the whole song once through: up to its end, or up to its first
// jump back for a song that loops (at most WHOLE_SONG_LIMIT_SECONDS).
bool render_soundtrack(const std::string& path, double seconds, SoundtrackResult& result,
                       std::string& error);

constexpr double WHOLE_SONG_LIMIT_SECONDS = 1800;
