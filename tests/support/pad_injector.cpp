// Test shim, preloaded into the built intro (LD_PRELOAD): presses joystick
// buttons at chosen frames, counted by the program's calls to SDL_UpdateRect.
// INTRO_TEST_PRESSES="120:9" presses button 9 right after frame 120 is shown;
// "1:9,1:9" presses it twice for the first drain; "5:9,5:4" presses 9, then down.
// Frame 0 is the opening of joystick 0: "0:9" is button 9 held at start-up.
// INTRO_TEST_PAUSE_AT=N stops the process (SIGSTOP) once frame N is shown, so
// that a test can take a screenshot of exactly that frame.
#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "app/pad.h"

namespace {

struct Press {
  long frame;
  int button;
};

Press presses[64];
int press_count = -1;
long frames_shown = 0;
long pause_at = -1;

void read_presses() {
  press_count = 0;
  if (const char* pause = std::getenv("INTRO_TEST_PAUSE_AT"))
    pause_at = std::strtol(pause, nullptr, 10);
  const char* text = std::getenv("INTRO_TEST_PRESSES");
  while (text != nullptr && *text != '\0' && press_count < 64) {
    char* end = nullptr;
    const long frame = std::strtol(text, &end, 10);
    if (end == text || *end != ':') break;
    const long button = std::strtol(end + 1, &end, 10);
    presses[press_count++] = Press{frame, static_cast<int>(button)};
    text = (*end == ',') ? end + 1 : end;
  }
}

}  // namespace

void press_at(long frame) {
  if (press_count < 0) read_presses();
  for (int i = 0; i < press_count; ++i) {
    if (presses[i].frame == frame) queue_button_press(presses[i].button);
  }
}

extern "C" SDL_Joystick* SDL_JoystickOpen(int index) {
  using JoystickOpen = SDL_Joystick* (*)(int);
  static JoystickOpen real = reinterpret_cast<JoystickOpen>(dlsym(RTLD_NEXT, "SDL_JoystickOpen"));
  SDL_Joystick* joystick = real(index);
  press_at(0);
  return joystick;
}

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  using UpdateRect = void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32);
  static UpdateRect real = reinterpret_cast<UpdateRect>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
  real(screen, x, y, w, h);
  press_at(++frames_shown);
  if (frames_shown == pause_at) raise(SIGSTOP);
}
