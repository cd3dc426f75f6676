// The desktop's display: an X window. Without a window system, Debian's SDL
// falls back to libcaca's text mode, which no player would take for the
// intro; it counts as no display, so the intro hands over at once.
#include "display/display.h"

#include <cstdlib>
#include <cstring>
#include <string>

int start_video_library(Uint32 flags) {
  // libcaca opens its terminal output inside SDL_Init, writing escape codes
  // to standard output (or ending the process when TERM names no terminal).
  // Its null output draws nowhere; the game still gets the environment as it was.
  const char* before = std::getenv("CACA_DRIVER");
  const std::string kept = before != nullptr ? before : "";
  setenv("CACA_DRIVER", "null", 1);
  const int result = SDL_Init(flags);
  if (before != nullptr) {
    setenv("CACA_DRIVER", kept.c_str(), 1);
  } else {
    unsetenv("CACA_DRIVER");
  }
  return result;
}

bool video_driver_shows_pictures() {
  char name[32] = "";
  if (SDL_VideoDriverName(name, sizeof name) == nullptr) return false;
  return std::strcmp(name, "caca") != 0 && std::strcmp(name, "aalib") != 0;
}

SDL_Surface* open_display(int width, int height) {
  return SDL_SetVideoMode(width, height, 16, SDL_HWSURFACE);
}

void present_rect(SDL_Surface* display, const SDL_Rect& area) {
  SDL_UpdateRect(display, area.x, area.y, area.w, area.h);
}
