// The browser's picture: the display surface copied to the page's canvas.
#pragma once

#include <SDL.h>

// Widens the 16-bit pixels to 8-bit RGBA by repeating each channel's top
// bits below it (31 -> 255), as the capture tool does, and shows them.
void copy_display_to_canvas(SDL_Surface* display);
