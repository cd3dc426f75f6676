// The intro in a browser. A page must not spin, so the frame loop of
// run_intro becomes the page's animation callback: each callback runs one
// frame (the desktop's own run_frame, which presents it on the canvas) for
// every step of the 60 Hz grid that has come due. Start-up, shutdown
// and the hand-over are the desktop's own too; the page calls main once the
// person has clicked or pressed a key, so that sound may start.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "app/frame_clock_web.h"
#include "app/intro.h"
#include "app/pacer.h"
#include "display/display.h"
#include "web/page.h"

// SDL's own entry for a key from a video driver: runs the event filter, so
// the keyboard stand-in for the pad sees browser keys as desktop keys.
extern "C" int SDL_PrivateKeyboard(Uint8 state, SDL_keysym* key);

namespace {

IntroState state;
bool running = false;
int frames_shown = 0;
int stop_frame = -1;

// The next frame may start when present_frame's wait for it would end: its
// deadline, one period after the current frame's, is reached, or the clock
// has stepped (a tab that was hidden, a clock set back), which that wait
// takes as the cue to re-arm the grid rather than catch up or wait it out.
bool next_frame_due(FramePacer& pacer) {
  if (pacer.first_frame) return true;
  const uint32_t next_deadline = pacer.deadline_us + pacer.period_us;
  return pace_decision(frame_clock_us(pacer), pacer.last_reading_us, next_deadline) !=
         PaceDecision::Wait;
}

void end_intro() {
  running = false;
  // Pad presses behind button 9 in its drain blank the display, and no frame
  // follows: the canvas must show that, as the handheld's screen would.
  if (state.display != nullptr && state.display_blanked) {
    present_rect(state.display, SDL_Rect{0, 0, static_cast<Uint16>(state.display->w),
                                         static_cast<Uint16>(state.display->h)});
  }
  shut_down(state);
  hand_over(HAND_OVER_TARGETS);
}

EM_BOOL animation_frame(double, void*) {
  bool shown = false;
  bool stopped = false;
  while (next_frame_due(state.pacer)) {
    run_frame(state);
    shown = true;
    stopped = frames_shown == stop_frame;
    ++frames_shown;
    if (state.quit_requested || stopped) break;
  }
  if (shown) intro_page_frame_shown(frames_shown - 1, stopped ? 1 : 0);
  if (state.quit_requested) {
    end_intro();
    return EM_FALSE;
  }
  if (stopped) running = false;
  return stopped ? EM_FALSE : EM_TRUE;
}

}  // namespace

// A key from the page: SDL key symbol, pressed or released.
extern "C" EMSCRIPTEN_KEEPALIVE void intro_key(int sym, int pressed) {
  if (!running) return;
  SDL_keysym key{};
  key.sym = static_cast<SDLKey>(sym);
  SDL_PrivateKeyboard(pressed != 0 ? SDL_PRESSED : SDL_RELEASED, &key);
}

// The page's picture before the click: frame 0, drawn by the start-up's own
// picture steps, then everything is released again, so that the run after
// the click starts from nothing as it always does.
extern "C" EMSCRIPTEN_KEEPALIVE void intro_first_frame() {
  static IntroState preview;
  preview = IntroState{};
  preview.assets = &EMBEDDED_ASSETS;
  if (start_video_library(SDL_INIT_VIDEO) == 0) {
    setup_display(preview);
    SDL_ShowCursor(0);  // as at start-up: else SDL draws its pointer into the picture
    if (preview.display != nullptr && preview.back_buffer != nullptr && prepare_pictures(preview)) {
      preview.scroller = ScrollerState{0, 0, 0};
      draw_frame(preview);
      show_back_buffer(preview);
    }
  }
  shut_down(preview);
}

int main() {
  state.assets = &EMBEDDED_ASSETS;
  state.pacer.read_clock = read_browser_clock;
  stop_frame = intro_page_stop_frame();
  if (!start_up(state)) {
    end_intro();
    return 0;
  }
  running = true;
  emscripten_request_animation_frame_loop(animation_frame, nullptr);
  return 0;
}
