// Headless frame rendering with SDL's dummy video driver.
#include "frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/intro.h"
#include "app/pad.h"
#include "display/display.h"
#include "image_files.h"
#include "interrupt.h"

void push_presses(const CaptureOptions& o, long frame) {
  for (const PadPress& p : o.presses) {
    if (p.frame == frame) queue_button_press(p.button);
  }
}

namespace {

bool in_gif(const CaptureOptions& o, long n) {
  return o.gif && n >= o.gif_range.first && n <= o.gif_range.last &&
         (n - o.gif_range.first) % o.gif_step == 0;
}

// One line on a terminal, overwritten in place; otherwise a line per tenth.
struct Progress {
  long total;
  bool shown;
  bool terminal;
};

void report_progress(Progress& p, long done, long pngs) {
  if (!p.shown) return;
  const long every = p.terminal ? 60 : std::max(1L, p.total / 10);
  if (done % every != 0 && done != p.total) return;
  std::fprintf(stderr, "%sintro-capture: frame %ld of %ld, PNG files: %ld%s",
               p.terminal ? "\r" : "", done, p.total, pngs, p.terminal ? "" : "\n");
  if (p.terminal && done == p.total) std::fputc('\n', stderr);
}

}  // namespace

bool open_capture_intro(IntroState& s, TvOutMode mode, std::string& error) {
  // A developer tool: never a window, whatever the environment says.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL_Init: ") + SDL_GetError();
    return false;
  }
  s.assets = &EMBEDDED_ASSETS;
  setup_display(s, mode);
  if (s.display == nullptr || s.back_buffer == nullptr) {
    error = std::string("no display surface: ") + SDL_GetError();
    return false;
  }
  // As at the intro's start-up: else SDL draws its pointer into the picture.
  SDL_ShowCursor(0);
  if (!prepare_pictures(s)) {
    error = "the embedded pictures could not be prepared";
    return false;
  }
  s.scroller = ScrollerState{0, 0, 0};
  return true;
}

namespace {

bool render_loop(IntroState& s, const CaptureOptions& o, FrameSummary& sum, std::string& error) {
  std::unique_ptr<PixelTable> table(new PixelTable);
  if (!build_pixel_table(s.display->format, *table)) {
    error = "the display is not 16 bits a pixel";
    return false;
  }
  sum.width = s.display->w;
  sum.height = s.display->h;
  RgbImage image;
  size_image(image, sum.width, sum.height);
  GifRecording gif;
  if (o.gif) {
    const long pictures = (o.gif_range.last - o.gif_range.first) / o.gif_step + 1;
    start_recording(gif, sum.width, sum.height, o.gif_range.first, o.gif_step, pictures);
  }
  const long last = last_frame_needed(o);
  Progress progress{last + 1, last + 1 > 600, isatty(2) != 0};
  for (long n = 0; n <= last; ++n) {
    if (interrupted()) {
      if (progress.shown && progress.terminal) std::fputc('\n', stderr);
      error = n == 0 ? std::string("interrupted")
                     : "interrupted after frame " + std::to_string(n - 1) +
                           " (the PNG files of the frames up to it are kept)";
      return false;
    }
    draw_frame(s);
    show_back_buffer(s);
    if (png_wanted(o, n)) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05ld.png", n);
      const std::string path = o.out_dir + "/" + name;
      surface_to_rgb(s.display, *table, image);
      if (!write_png(path, image, error)) return false;
      ++sum.png_files;
    }
    if (in_gif(o, n)) record_picture(gif, s.display);
    push_presses(o, n);
    s.quit_requested = false;
    handle_events(s);
    sum.frames_drawn = n + 1;
    report_progress(progress, n + 1, sum.png_files);
    if (s.quit_requested) {
      sum.quit = true;
      sum.quit_frame = n;
      break;
    }
  }
  if (progress.shown && progress.terminal && sum.frames_drawn != progress.total)
    std::fputc('\n', stderr);
  if (o.gif && gif.count > 0) {
    const std::string gif_path = o.out_dir + "/scroller.gif";
    if (!write_gif(gif_path, gif, *table, sum.gif_exact_colours, error)) return false;
    sum.gif_pictures = gif.count;
    struct stat st;
    if (stat(gif_path.c_str(), &st) == 0) sum.gif_bytes = static_cast<long>(st.st_size);
  }
  return true;
}

}  // namespace

bool render_frames(const CaptureOptions& options, FrameSummary& summary, std::string& error) {
  static IntroState s;
  s = IntroState{};
  const bool ok =
      open_capture_intro(s, options.tv, error) && render_loop(s, options, summary, error);
  shut_down(s);
  return ok;
}
