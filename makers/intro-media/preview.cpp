// Preview frames through the intro's own start-up and frame code.
#include "preview.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/intro.h"
#include "display/display.h"
#include "image_files.h"

// About 7, 7.5 and 8 seconds in: the 20 leading spaces have gone by.
const std::vector<long> PREVIEW_FRAMES = {420, 450, 480};

bool write_preview(const EmbeddedAssets& media, const std::string& png_path, std::string& error,
                   std::string& unusable) {
  unusable.clear();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL_Init: ") + SDL_GetError();
    return false;
  }
  static IntroState s;
  s = IntroState{};
  s.assets = &media;
  setup_display(s, TvOutMode::Off);
  bool ok = s.display != nullptr && s.back_buffer != nullptr;
  if (ok) {
    SDL_ShowCursor(0);
    ok = prepare_pictures(s);
  }
  std::unique_ptr<PixelTable> table(new PixelTable);
  if (ok) ok = build_pixel_table(s.display->format, *table);
  if (!ok) {
    if (s.display != nullptr && s.back_buffer != nullptr)
      unusable =
          s.background == nullptr || s.dimmed_background == nullptr ? "background.bmp" : "font.bmp";
    error = "the intro could not prepare these pictures";
    shut_down(s);
    return false;
  }
  s.scroller = ScrollerState{0, 0, 0};
  const int gap = 4;
  RgbImage frame, sheet;
  size_image(frame, s.display->w, s.display->h);
  size_image(sheet, s.display->w,
             static_cast<int>(PREVIEW_FRAMES.size()) * (s.display->h + gap) - gap);
  size_t next = 0;
  for (long n = 0; next < PREVIEW_FRAMES.size(); ++n) {
    draw_frame(s);
    show_back_buffer(s);
    if (n != PREVIEW_FRAMES[next]) continue;
    surface_to_rgb(s.display, *table, frame);
    std::copy(
        frame.rgb.begin(), frame.rgb.end(),
        sheet.rgb.begin() + static_cast<long>(next) * (s.display->h + gap) * s.display->w * 3);
    ++next;
  }
  shut_down(s);
  return write_png(png_path, sheet, error);
}
