// The handheld's mixing load of a tune (handheld_load.h).
#include "handheld_load.h"

#include <mikmod.h>

#include <algorithm>
#include <cstdio>

#include "app/frame_rate.h"

namespace {

// From tools/count-handheld-cycles.sh: the intro's song, one whole pass on
// the ARM920T cycle model at its calibrated setting, the sound mixed as the
// device's two 4,096-byte fragments ask for it.
//  - A frame's drawing and presenting: at most 1,716,948 cycles.
//  - Mixing one fragment (1,024 stereo samples): 261,800 cycles and 42,800
//    for each voice playing (a straight line through the mean mixing frame
//    at each count of voices, 3 to 13; each mean within 2.5 % of it).
// A frame mixes one fragment at most (a fragment lasts 2.78 frames), except
// the first, which fills both empty ones, and any frame after a late one.
// The handheld's core at 200 MHz, a frame of the intro's rate: 3,333,333.
constexpr double FRAME_CYCLES = 200000000 / FRAME_RATE;
constexpr double DRAW_AND_PRESENT_CYCLES = 1716948;
constexpr double FRAGMENT_CYCLES = 261800;
constexpr double FRAGMENT_CYCLES_PER_VOICE = 42800;

double share(double cycles) { return 100 * cycles / FRAME_CYCLES; }

double frame_with(int fragments, int voices) {
  return share(DRAW_AND_PRESENT_CYCLES +
               fragments * (FRAGMENT_CYCLES + FRAGMENT_CYCLES_PER_VOICE * voices));
}

}  // namespace

int voices_playing(const MODULE* module) {
  int playing = 0;
  for (int v = 0; module != nullptr && v < module->numvoices; ++v)
    playing += Voice_Stopped(static_cast<SBYTE>(v)) ? 0 : 1;
  return playing;
}

HandheldLoad estimate_handheld_load(int start_voices, int most_voices) {
  HandheldLoad load;
  load.first_frame = frame_with(2, start_voices);
  load.worst_frame = frame_with(1, most_voices);
  const double room =
      HANDHELD_MARK_PERCENT / 100 * FRAME_CYCLES - DRAW_AND_PRESENT_CYCLES - FRAGMENT_CYCLES;
  load.voices_within_mark = std::max(0, static_cast<int>(room / FRAGMENT_CYCLES_PER_VOICE));
  load.over_mark =
      load.first_frame > HANDHELD_MARK_PERCENT || load.worst_frame > HANDHELD_MARK_PERCENT;
  return load;
}

std::string describe_handheld_load(const HandheldLoad& load, int start_voices, int most_voices,
                                   double most_voices_seconds) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "On the handheld (estimated from the voices playing): the worst mixing frame "
                "takes %.1f %% of a frame's time, at %d voices from %.1f s; the first frame, "
                "which mixes two fragments at %d voices, %.1f %% (mark: %.0f %%).",
                load.worst_frame, most_voices, most_voices_seconds, start_voices, load.first_frame,
                HANDHELD_MARK_PERCENT);
  return buf;
}

std::string handheld_load_warning(const HandheldLoad& load, int start_voices, int most_voices) {
  char buf[600];
  if (load.worst_frame > HANDHELD_MARK_PERCENT) {
    std::snprintf(buf, sizeof buf,
                  "on the handheld a frame that mixes while %d voices play would take %.1f %% of "
                  "its time, over the %.0f %% mark, and a late frame makes the scroller jerk: "
                  "play at most %d notes at once (end notes with a note cut, or leave channels "
                  "silent where others play) in the tracker",
                  most_voices, load.worst_frame, HANDHELD_MARK_PERCENT, load.voices_within_mark);
    return buf;
  }
  if (load.first_frame > HANDHELD_MARK_PERCENT) {
    std::snprintf(
        buf, sizeof buf,
        "on the handheld the first frame mixes two sound fragments while %d voices "
        "play: %.1f %% of its time, over the %.0f %% mark, so the intro opens with a "
        "late frame: start fewer notes on the first rows (at most %d together, the "
        "others a row or two later) in the tracker",
        start_voices, load.first_frame, HANDHELD_MARK_PERCENT,
        std::max(0,
                 static_cast<int>(
                     ((HANDHELD_MARK_PERCENT / 100 * FRAME_CYCLES - DRAW_AND_PRESENT_CYCLES) / 2 -
                      FRAGMENT_CYCLES) /
                     FRAGMENT_CYCLES_PER_VOICE)));
    return buf;
  }
  return "";
}
