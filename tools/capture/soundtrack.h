// The soundtrack as a WAV file: the intro's module and mixer settings,
// played through libmikmod's disk writer instead of a sound card.
#pragma once

#include <string>

struct SoundtrackResult {
  long sample_frames = 0;  // stereo sample pairs in the file
  bool song_ended = false; // the module stopped by itself before any limit
};

// seconds <= 0: the whole song (up to WHOLE_SONG_LIMIT_SECONDS, for a song
// that loops forever).
bool render_soundtrack(const std::string& path, double seconds, SoundtrackResult& result,
                       std::string& error);

constexpr double WHOLE_SONG_LIMIT_SECONDS = 1800;
