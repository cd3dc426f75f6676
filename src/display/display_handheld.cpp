// The handheld's display: SDL's framebuffer driver, whose display surface is
// the video memory itself.
#include "display/display.h"

int start_video_library(Uint32 flags) { return SDL_Init(flags); }

bool video_driver_shows_pictures() { return true; }

SDL_Surface* open_display(int width, int height) {
  return SDL_SetVideoMode(width, height, 16, SDL_HWSURFACE);
}

void present_rect(SDL_Surface* display, const SDL_Rect& area) {
  SDL_UpdateRect(display, area.x, area.y, area.w, area.h);
}

// The handheld's output stays as the firmware's programs leave it: the menu
// or the game follows at once.
void report_no_display(const char*) {}
