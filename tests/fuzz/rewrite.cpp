// The --loop and --volume rewrites on any module the check accepts; each
// module written must still load and play.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the edits, the rest is the module.
  const uint8_t pick = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  MusicReport report;
  if (!check_music(bytes, report)) return 0;
  MusicEdits edits;
  edits.loop = (pick & 1) != 0;
  edits.loop_order = (pick & 2) ? (pick >> 4) : -1;
  edits.volume = (pick & 4) != 0;
  edits.volume_db = edits.volume ? double(int(pick >> 4) - 8) : 0;
  edits.fit_level = !edits.volume && (pick & 8) != 0;
  if (!edits.loop && !edits.volume && !edits.fit_level) edits.loop = true;
  MusicEditReport edit;
  if (!edit_music(bytes, edits, edit)) {
    if (edit.problems.empty()) __builtin_trap();
    return 0;
  }
  MusicReport after;
  if (!check_music(edit.bytes, after)) __builtin_trap();  // a module written always plays
  if (edits.loop && !after.loops) __builtin_trap();       // and a loop loops
  return 0;
}
