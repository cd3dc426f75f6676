// The work to count under callgrind: each start-up phase once, as the intro
// does it, then the sampled frames of a message pass drawn and presented by
// the program and by the bare replay, then the music mixed both ways. Collection is switched on
// only inside the cg_* functions (valgrind --collect-atstart=no
// --toggle-collect='cg_*'), so each one's inclusive count is its phase.
//   phase_counts AUDIO_FRAMES SILENT_UPDATES
// AUDIO_FRAMES video frames' worth of music are mixed; SILENT_UPDATES
// updates of the silent driver should cover the same stretch of the song.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/intro.h"
#include "assets/pictures.h"
#include "bench_support.h"
#include "display/display.h"
#include "fx/dim.h"
#include "fx/scroller.h"
#include "music/music.h"

#define COUNTED extern "C" __attribute__((noinline))

namespace {
IntroState state{};
}

COUNTED void cg_start_background() { prepare_background(state); }
COUNTED void cg_start_dim() { dim_surface(state.dimmed_background); }
COUNTED void cg_start_font() { prepare_font(state); }
COUNTED void cg_start_module_load() { load_embedded_module(state); }
COUNTED void cg_frame_draw() { draw_frame(state); }
COUNTED void cg_frame_show() { show_back_buffer(state); }
COUNTED void cg_bare_draw(const StripPlace* strips, int count) { bare_draw(state, strips, count); }
COUNTED void cg_bare_show() { bare_show(state); }
COUNTED void cg_music_mix_video_frame(SBYTE* buffer, unsigned bytes) {
  VC_WriteBytes(buffer, bytes);
}
COUNTED void cg_music_update_silent_driver() { update_music(); }

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 600;
  const long updates = argc > 2 ? std::atol(argv[2]) : 27;
  if (!open_display(state)) {
    std::fprintf(stderr, "phase_counts: no dummy display: %s\n", SDL_GetError());
    return 1;
  }
  // Start-up in the program's order (prepare_pictures), the mixer brought up first.
  if (!init_silent_mixer(state)) return 1;
  cg_start_module_load();
  build_glyph_x(state.glyph_x);
  cg_start_background();
  if (state.background == nullptr || state.dimmed_background == nullptr) return 1;
  cg_start_dim();
  state.slice = create_slice();
  cg_start_font();
  if (state.module == nullptr || state.slice == nullptr || state.font == nullptr) return 1;
  state.clear_pixel = SDL_MapRGB(state.back_buffer->format, 0, 0, 0);

  const std::vector<ScrollerState> sample = sample_message_pass();
  const BareFrames bare = record_bare_frames(state, sample);
  if (!bare_matches_program(state, sample, bare)) {
    std::fprintf(stderr, "phase_counts: the bare replay does not draw the program's frames\n");
    return 1;
  }
  for (const ScrollerState& at : sample) {
    state.scroller = at;
    cg_frame_draw();
    cg_frame_show();
  }
  for (int f = 0; f < bare.frames; ++f) {
    cg_bare_draw(bare.frame(f), bare.strips_per_frame);
    cg_bare_show();
  }

  // The same stretch of the song from its start both ways: video frames'
  // worth, and whole chunks of the silent driver.
  std::vector<SBYTE> buffer(4096);
  unsigned long long mixed = 0;
  start_music(state);
  for (long f = 0; f < frames; ++f) {
    const unsigned bytes = audio_bytes_of_frame(f);
    cg_music_mix_video_frame(buffer.data(), bytes);
    mixed += bytes;
  }
  free_module(state);
  load_embedded_module(state);
  start_music(state);
  long silent_updates = 0;
  for (long u = 0; u < updates && Player_Active(); ++u) {
    cg_music_update_silent_driver();
    ++silent_updates;
  }
  std::printf(
      "video_frames=%d\naudio_frames=%ld\nvideo_frame_audio_bytes=%llu\nsilent_updates=%ld\n",
      bare.frames, frames, mixed, silent_updates);
  shut_down_music(state);
  close_display(state);
  return 0;
}
