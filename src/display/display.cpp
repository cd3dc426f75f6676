// Display set-up, frame presentation and the TV offsets.
#include "display/display.h"

// An unknown TV line count (OnOther) has no mode of its own: its row is the
// handheld screen's layout rather than nothing, so the intro can still be
// seen and left.
const TvLayout& display_layout(TvOutMode mode) { return tv_layout(mode); }

DisplayOpener display_opener = open_display;

void setup_display(IntroState& s) { setup_display(s, probe_tv_out()); }

void setup_display(IntroState& s, TvOutMode mode) {
  const TvLayout* layout = &display_layout(mode);
  s.display = display_opener(layout->width, layout->height);
  if (s.display == nullptr && layout->tv_out) {
    // The handheld's framebuffer console cannot give a TV size: show the
    // handheld screen's layout (pad inert) rather than skip the intro.
    layout = &display_layout(TvOutMode::Off);
    s.display = display_opener(layout->width, layout->height);
  }
  s.tv_out = layout->tv_out;
  s.tv_x = layout->start_x;
  s.tv_y = layout->start_y;
  s.tv_x_max = layout->x_max;
  s.tv_y_max = layout->y_max;
  // Nothing of a new display has been shown yet: its first picture is all of it.
  s.display_blanked = true;
  s.back_buffer = SDL_CreateRGBSurface(SDL_HWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, 0xF800,
                                       0x07E0, 0x001F, 0);
}

SDL_Rect clip_to_surface(const SDL_Surface* surface, int x, int y, int w, int h) {
  const int right = x + w < surface->w ? x + w : surface->w;
  const int bottom = y + h < surface->h ? y + h : surface->h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SDL_Rect area = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
  if (right > x) area.w = static_cast<Uint16>(right - x);
  if (bottom > y) area.h = static_cast<Uint16>(bottom - y);
  return area;
}

void show_back_buffer(IntroState& s) {
  SDL_Rect shown = {0, 0, static_cast<Uint16>(s.display->w), static_cast<Uint16>(s.display->h)};
  if (!s.tv_out) {
    SDL_Rect at = {0, 0, 0, 0};
    SDL_UpperBlit(s.back_buffer, nullptr, s.display, &at);
  } else {
    blit_region(s.back_buffer, s.display, 0, 0, s.tv_x, s.tv_y, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Only the picture has changed, unless the whole display has; a 240-line
    // TV display cuts off the picture's bottom rows once tv_y is above 0.
    if (!s.display_blanked)
      shown = clip_to_surface(s.display, s.tv_x, s.tv_y, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  s.display_blanked = false;
  present_rect(s.display, shown);
}

void adjust_tv_offset(IntroState& s, TvDirection direction) {
  if (!s.tv_out) return;
  switch (direction) {
    case TvDirection::Up:
      if (s.tv_y > 0) --s.tv_y;
      break;
    case TvDirection::Left:
      if (s.tv_x > 0) --s.tv_x;
      break;
    case TvDirection::Down:
      if (s.tv_y < s.tv_y_max) ++s.tv_y;
      break;
    case TvDirection::Right:
      if (s.tv_x < s.tv_x_max) ++s.tv_x;
      break;
  }
  // Blank the whole TV picture: the next frame is drawn at the new place.
  fill_region(s.display, 0, 0, s.display->w, s.display->h, s.clear_pixel);
  s.display_blanked = true;
}

void blit_region(SDL_Surface* src, SDL_Surface* dst, int sx, int sy, int dx, int dy, int w, int h) {
  SDL_Rect from = {static_cast<Sint16>(sx), static_cast<Sint16>(sy), static_cast<Uint16>(w),
                   static_cast<Uint16>(h)};
  SDL_Rect to = {static_cast<Sint16>(dx), static_cast<Sint16>(dy), static_cast<Uint16>(w),
                 static_cast<Uint16>(h)};
  SDL_UpperBlit(src, &from, dst, &to);
}

void fill_region(SDL_Surface* surface, int x, int y, int w, int h, Uint32 pixel) {
  SDL_Rect area = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                   static_cast<Uint16>(h)};
  SDL_FillRect(surface, &area, pixel);
}
