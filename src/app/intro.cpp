// The intro's lifecycle: start-up in a fixed order, the frame loop, shutdown
// in a fixed order, and the hand-over.
#include "app/intro.h"

#include "app/pacer.h"
#include "app/pad.h"
#include "assets/pictures.h"
#include "display/display.h"
#include "fx/dim.h"
#include "fx/scroller.h"
#include "music/music.h"

bool prepare_pictures(IntroState& s) {
  build_glyph_x(s.glyph_x);
  prepare_background(s);
  if (s.background == nullptr || s.dimmed_background == nullptr) return false;
  dim_surface(s.dimmed_background);
  s.slice = create_slice();
  prepare_font(s);
  if (s.slice == nullptr || s.font == nullptr) return false;
  s.clear_pixel = SDL_MapRGB(s.back_buffer->format, 0, 0, 0);
  return true;
}

bool start_up(IntroState& s) {
  // The library brings video up before audio and the joystick: only a
  // failure to bring up video stops the intro.
  if (start_video_library(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      report_no_display(SDL_GetError());
      return false;
    }
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  }
  // A driver that draws nowhere a player looks is no display either.
  if (!video_driver_shows_pictures()) {
    report_no_display("SDL found only a text-mode video driver");
    return false;
  }
  setup_display(s);
  // Without a display no button press could ever arrive: skip the intro.
  if (s.display == nullptr || s.back_buffer == nullptr) {
    report_no_display(SDL_GetError());
    return false;
  }
  SDL_ShowCursor(0);
  // Installing the keyboard's event filter empties the queue: it goes first,
  // so that a button already held when the joystick opens is not lost.
  start_pad_stand_in();
  s.joystick = SDL_JoystickOpen(0);
  // Without a pad, too, the intro could only be left by powering off: skip it.
  if (!pad_present(s.joystick)) return false;
  setup_music(s);
  if (!prepare_pictures(s)) return false;
  start_music(s);
  pacer_start(s.pacer);
  s.scroller = ScrollerState{0, 0, 0};
  return true;
}

void present_frame(IntroState& s) {
  show_back_buffer(s);
  pacer_wait(s.pacer);
  update_music();
}

void draw_frame(IntroState& s) {
  blit_region(s.background, s.back_buffer, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  draw_scroller(s);
  advance_scroller(s.scroller);
}

void run_frame(IntroState& s) {
  draw_frame(s);
  present_frame(s);
  s.quit_requested = false;
  handle_events(s);
}

void shut_down(IntroState& s) {
  shut_down_music(s);
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
  SDL_FreeSurface(s.slice);
  SDL_FreeSurface(s.font);
  SDL_FreeSurface(s.back_buffer);
  SDL_FreeSurface(s.display);  // the library keeps its own display surface
  s.background = s.dimmed_background = s.slice = s.font = s.back_buffer = s.display = nullptr;
  stop_pad_stand_in();
  if (s.joystick != nullptr) SDL_JoystickClose(s.joystick);
  s.joystick = nullptr;
  SDL_Quit();
}

int run_intro(IntroState& s, const HandOverTargets& targets) {
  if (start_up(s)) {
    do {
      run_frame(s);
    } while (!s.quit_requested);
  }
  shut_down(s);
  return hand_over(targets);
}

int run_intro() {
  static IntroState state;
  state.assets = &EMBEDDED_ASSETS;
  return run_intro(state, HAND_OVER_TARGETS);
}
