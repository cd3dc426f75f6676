// The event drain: pad directions move the TV picture, button 9 ends the intro.
#include "app/intro.h"

#include "app/pad.h"
#include "display/display.h"
#include "music/music.h"

static void press(IntroState& s, int button) {
  switch (button) {
    case BUTTON_UP:
      adjust_tv_offset(s, TvDirection::Up);
      break;
    case BUTTON_LEFT:
      adjust_tv_offset(s, TvDirection::Left);
      break;
    case BUTTON_DOWN:
      adjust_tv_offset(s, TvDirection::Down);
      break;
    case BUTTON_RIGHT:
      adjust_tv_offset(s, TvDirection::Right);
      break;
    case BUTTON_QUIT:
      // A second press in the same drain must not reach the freed module.
      if (!s.quit_requested) {
        stop_music(s);
        s.quit_requested = true;
      }
      break;
    default:
      break;
  }
}

void handle_events(IntroState& s) {
  // Drain the whole queue: presses behind button 9 still move the TV picture.
  while (SDL_PollEvent(&s.event)) {
    if (s.event.type != SDL_JOYBUTTONDOWN) continue;
    press(s, s.event.jbutton.button);
  }
}
