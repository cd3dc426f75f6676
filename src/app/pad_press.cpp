// Queues a joystick-0 button press, as the handheld's pad would give it.
#include "app/pad.h"

#include <SDL.h>

#include <cstring>

void queue_button_press(int button) {
  SDL_Event press;
  std::memset(&press, 0, sizeof press);
  press.type = SDL_JOYBUTTONDOWN;
  press.jbutton.type = SDL_JOYBUTTONDOWN;
  press.jbutton.which = 0;
  press.jbutton.button = static_cast<Uint8>(button);
  press.jbutton.state = SDL_PRESSED;
  SDL_PushEvent(&press);
}
