// Desktop stand-in for the handheld's pad: the arrow keys press buttons 0, 2,
// 4 and 6, Escape and the window's close button press button 9. The presses
// are queued as joystick-0 button events, so the event drain sees exactly
// what the handheld's pad would give it.
#include "app/pad.h"

#include <SDL.h>

namespace {

int button_for_key(SDLKey key) {
  switch (key) {
    case SDLK_UP:
      return BUTTON_UP;
    case SDLK_LEFT:
      return BUTTON_LEFT;
    case SDLK_DOWN:
      return BUTTON_DOWN;
    case SDLK_RIGHT:
      return BUTTON_RIGHT;
    case SDLK_ESCAPE:
      return BUTTON_QUIT;
    default:
      return -1;
  }
}

// Runs as each event enters the queue; returning 0 keeps the event out.
int keyboard_as_pad(const SDL_Event* event) {
  int button = -1;
  if (event->type == SDL_QUIT) button = BUTTON_QUIT;
  if (event->type == SDL_KEYDOWN) button = button_for_key(event->key.keysym.sym);
  if (button < 0) return 1;
  queue_button_press(button);
  return 0;
}

}  // namespace

void start_pad_stand_in() { SDL_SetEventFilter(keyboard_as_pad); }
void stop_pad_stand_in() { SDL_SetEventFilter(nullptr); }

// The keyboard (or the page's keys) can always press button 9, gamepad or not.
bool pad_present(SDL_Joystick*) { return true; }
