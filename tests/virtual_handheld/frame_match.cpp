// Finds, for each screendump of the virtual handheld's framebuffer (binary
// PPM, as QEMU's monitor writes it), the desktop build's frame it shows: the
// whole 320 x 240 dump, taken back to RGB565 fields, must equal one frame's
// back buffer in every pixel.
//   vh_frame_match [--tv STATE] LAST_FRAME DUMP.ppm...
// The intro copies each frame into the framebuffer without waiting for a
// vertical blank, so a dump may land during that copy: its first pixels are
// frame N+1 and the rest frame N. Such a dump counts as frame N+1 when every
// pixel is exactly that, and at most half the dumps may be such.
// --tv STATE draws the frames as the handheld's framebuffer gives them for
// that TV state: a display that has only the screen's 320 x 240 mode.
// Prints "DUMP frame N" (or "DUMP frames N-1/N split at pixel P") for each
// and fails when a dump matches no frame in 1..LAST_FRAME, or when the
// frames do not follow each other in time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/intro.h"
#include "display/display.h"

namespace {

constexpr size_t PIXELS = static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT;

struct Dump {
  const char* path;
  std::vector<uint16_t> pixels;  // 320 x 240 as RGB565
  int frame = -1;
  size_t split = PIXELS;  // where frame - 1 begins, PIXELS for a whole frame
};

uint16_t to_565(const unsigned char* rgb) {
  return static_cast<uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

bool read_dump(Dump& d) {
  FILE* f = std::fopen(d.path, "rb");
  if (f == nullptr) return false;
  int width = 0, height = 0, maxval = 0;
  const bool header =
      std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 && std::fgetc(f) != EOF;
  if (!header || maxval != 255 || width != SCREEN_WIDTH || height != SCREEN_HEIGHT) {
    std::fprintf(stderr, "%s: %d x %d, not the handheld's %d x %d screen\n", d.path, width, height,
                 SCREEN_WIDTH, SCREEN_HEIGHT);
    std::fclose(f);
    return false;
  }
  std::vector<unsigned char> rgb(PIXELS * 3);
  const bool complete = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  d.pixels.resize(PIXELS);
  for (size_t i = 0; i < PIXELS; ++i) d.pixels[i] = to_565(&rgb[i * 3]);
  return complete;
}

void copy_out(const SDL_Surface* b, std::vector<uint16_t>& pixels) {
  pixels.resize(PIXELS);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const void* line = static_cast<const char*>(b->pixels) + y * b->pitch;
    std::memcpy(&pixels[static_cast<size_t>(y) * SCREEN_WIDTH], line, SCREEN_WIDTH * 2);
  }
}

// How many leading pixels of the dump equal the frame.
size_t same_prefix(const std::vector<uint16_t>& dump, const std::vector<uint16_t>& frame) {
  size_t i = 0;
  while (i < PIXELS && dump[i] == frame[i]) ++i;
  return i;
}

bool same_from(const std::vector<uint16_t>& dump, const std::vector<uint16_t>& frame, size_t i) {
  return std::memcmp(&dump[i], &frame[i], (PIXELS - i) * 2) == 0;
}

// The handheld's framebuffer console sets only the mode it has.
SDL_Surface* screen_size_only(int width, int height) {
  if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) return nullptr;
  return open_display(width, height);
}

bool parse_tv(const char* text, TvOutMode& mode) {
  const struct {
    const char* name;
    TvOutMode mode;
  } names[] = {{"Off", TvOutMode::Off},
               {"On288", TvOutMode::On288},
               {"On240", TvOutMode::On240},
               {"OnOther", TvOutMode::OnOther}};
  for (const auto& n : names) {
    if (std::strcmp(text, n.name) == 0) return mode = n.mode, true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  TvOutMode tv = TvOutMode::Off;
  int arg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--tv") == 0) {
    if (!parse_tv(argv[2], tv)) return std::fprintf(stderr, "unknown TV state %s\n", argv[2]), 2;
    arg = 3;
  }
  if (argc < arg + 2) {
    return std::fprintf(stderr, "usage: vh_frame_match [--tv STATE] LAST_FRAME DUMP.ppm...\n"), 2;
  }
  const int last = std::atoi(argv[arg]);
  std::vector<Dump> dumps;
  for (int i = arg + 1; i < argc; ++i) {
    dumps.emplace_back();
    dumps.back().path = argv[i];
    if (!read_dump(dumps.back())) {
      return std::fprintf(stderr, "FAIL: %s is no whole PPM screendump\n", argv[i]), 1;
    }
  }
  static IntroState s;
  s.assets = &EMBEDDED_ASSETS;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  display_opener = screen_size_only;
  setup_display(s, tv);
  if (s.display == nullptr || s.back_buffer == nullptr || !prepare_pictures(s)) return 1;
  if (s.tv_out || s.display->w != SCREEN_WIDTH || s.display->h != SCREEN_HEIGHT) {
    return std::fprintf(stderr, "FAIL: the TV state gives no handheld screen layout\n"), 1;
  }
  // Frame 0 is left out: the framebuffer may still show what was there before.
  std::vector<uint16_t> before, now;
  draw_frame(s);
  copy_out(s.back_buffer, before);
  for (int frame = 1; frame <= last; ++frame) {
    draw_frame(s);
    copy_out(s.back_buffer, now);
    for (Dump& d : dumps) {
      if (d.frame >= 0) continue;
      const size_t p = same_prefix(d.pixels, now);
      if (p == PIXELS) {
        d.frame = frame;
      } else if (frame > 1 && p > 0 && same_from(d.pixels, before, p)) {
        d.frame = frame;
        d.split = p;
      }
    }
    before.swap(now);
  }
  int failures = 0, previous = 0, whole = 0;
  for (const Dump& d : dumps) {
    if (d.split == PIXELS) {
      std::printf("%s frame %d\n", d.path, d.frame);
    } else {
      std::printf("%s frames %d/%d split at pixel %zu (row %zu)\n", d.path, d.frame - 1, d.frame,
                  d.split, d.split / SCREEN_WIDTH);
    }
    if (d.frame < 0) {
      ++failures, std::fprintf(stderr, "FAIL: %s shows no frame in 1..%d\n", d.path, last);
    }
    if (d.frame >= 0 && d.frame <= previous) {
      ++failures, std::fprintf(stderr, "FAIL: %s is not later than the dump before\n", d.path);
    }
    if (d.frame >= 0) previous = d.frame;
    if (d.frame >= 0 && d.split == PIXELS) ++whole;
  }
  // A copy takes a small part of a frame's time: most dumps miss it.
  if (2 * whole <= static_cast<int>(dumps.size())) {
    ++failures,
        std::fprintf(stderr, "FAIL: only %d of %zu dumps are whole frames\n", whole, dumps.size());
  }
  shut_down(s);
  return failures == 0 ? 0 : 1;
}
