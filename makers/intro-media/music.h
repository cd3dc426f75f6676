// The music subcommand: a module checked and described as the intro will
// play it (libmikmod, the intro's mixer settings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MusicReport {
  std::string form;  // "S3M", or what the file is instead
  std::string title;
  int enabled_channels = 0;
  int instruments = 0, patterns = 0, orders = 0;
  double first_pass_seconds = 0;  // once through the order list, backward jumps ignored
  bool loops = false;             // as the intro plays it, it jumps back and plays on
  bool hit_limit = false;         // still playing at the time limit
  double peak_dbfs = -200, rms_dbfs = -200;
  long clipped_samples = 0;
  // Voices playing (libmikmod's, after each mixed chunk of 2,048 samples):
  // in the first chunk, and the most at once, from when.
  int start_voices = 0, most_voices = 0;
  double most_voices_seconds = 0;
  std::vector<std::string> problems;  // refusals
  std::vector<std::string> warnings;  // it plays, but ...
};

// Reads and plays the module into a temporary folder of its own, removed
// before returning. False when the intro could not play it (`problems`).
bool check_music(const std::vector<uint8_t>& bytes, MusicReport& report);

// How long a song that neither ends nor jumps back is followed.
constexpr double MUSIC_PLAY_LIMIT_SECONDS = 20 * 60;
// Follows songs for `seconds` instead (the fuzz harnesses keep each input short).
void set_music_play_limit(double seconds);

// One pass of the message in seconds (MESSAGE_PASS_SECONDS).
double message_pass_seconds();

// Changes a maker may ask for on the module's bytes.
struct MusicEdits {
  bool loop = false;
  int loop_order = -1;  // the order to play again from; -1 for the first one played
  bool volume = false;
  double volume_db = 0;    // added to the global volume, in dB
  bool fit_level = false;  // the loudest global volume at which nothing clips
};

struct MusicEditReport {
  std::vector<uint8_t> bytes;        // the module to write
  std::vector<std::string> changes;  // what was changed, in words and in bytes
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
  // The loop, when asked for.
  int end_order = -1, end_pattern = -1, end_row = -1;  // the row the jump was written on
  int loop_order = -1;
  double song_end_seconds = 0;    // where the song ended or first jumped back before
  double jump_seconds = 0;        // where the written module jumps back
  double loop_point_seconds = 0;  // where the loop order starts in the song
  long identical_frames = 0;      // sample frames equal to the song before the edit
  double identical_seconds = 0;
  double seam_before_db = -200, seam_after_db = -200;  // RMS, the second on each side of the jump
  // The global volume.
  int old_global_volume = -1, new_global_volume = -1;
};

// Applies `edits` to an S3M module that check_music accepted. False with
// `problems` when an edit cannot be made exactly; the module is then not
// to be written.
bool edit_music(const std::vector<uint8_t>& bytes, const MusicEdits& edits,
                MusicEditReport& report);
