// The desktop's display: an X window. Without a window system, Debian's SDL
// falls back to libcaca's text mode, which no player would take for the
// intro; it counts as no display, so the intro hands over at once.
// Built with INTRO_DESKTOP_SCALE above 1, the window is that many times as
// large: the display that frames are drawn on is then a surface of its own,
// copied into the window in pixel blocks as each frame is presented.
#include "display/display.h"
#include "display/scale.h"

#include <cstdio>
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

// Standard output is the game's (a pipe in the tests): the reason goes to
// standard error, so that a person who sees no window knows why.
void report_no_display(const char* reason) {
  std::fprintf(stderr, "intro: no display to show the intro on (%s); the game starts at once\n",
               reason);
}

bool video_driver_shows_pictures() {
  char name[32] = "";
  if (SDL_VideoDriverName(name, sizeof name) == nullptr) return false;
  return std::strcmp(name, "caca") != 0 && std::strcmp(name, "aalib") != 0;
}

#ifndef INTRO_DESKTOP_SCALE
#define INTRO_DESKTOP_SCALE 1
#endif

namespace {

constexpr int DESKTOP_SCALE = INTRO_DESKTOP_SCALE;
static_assert(DESKTOP_SCALE >= 1 && DESKTOP_SCALE <= 4, "INTRO_DESKTOP_SCALE is 1, 2, 3 or 4");

// The video surface when the display is scaled; the library frees it.
SDL_Surface* window = nullptr;

}  // namespace

SDL_Surface* open_display(int width, int height) {
  if (DESKTOP_SCALE == 1) return SDL_SetVideoMode(width, height, 16, SDL_HWSURFACE);
  window = SDL_SetVideoMode(width * DESKTOP_SCALE, height * DESKTOP_SCALE, 16, SDL_HWSURFACE);
  if (window == nullptr) return nullptr;
  // The window's own format, so that the scaled copy moves pixels unchanged.
  const SDL_PixelFormat* format = window->format;
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, format->Rmask, format->Gmask,
                              format->Bmask, 0);
}

void present_rect(SDL_Surface* display, const SDL_Rect& area) {
  if (DESKTOP_SCALE == 1 || window == nullptr) {
    SDL_UpdateRect(display, area.x, area.y, area.w, area.h);
    return;
  }
  scale_rect(display, window, area, DESKTOP_SCALE);
  const SDL_Rect shown = clip_to_surface(window, area.x * DESKTOP_SCALE, area.y * DESKTOP_SCALE,
                                         area.w * DESKTOP_SCALE, area.h * DESKTOP_SCALE);
  SDL_UpdateRect(window, shown.x, shown.y, shown.w, shown.h);
}
