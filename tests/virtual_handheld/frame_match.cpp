// Finds, for each screendump of the virtual handheld's framebuffer (binary
// PPM, as QEMU's monitor writes it), the desktop build's frame it shows: the
// dump's top-left 320 x 240, taken back to RGB565 fields, must equal one
// frame's back buffer in every pixel, and the rest of the dump must be black.
//   vh_frame_match LAST_FRAME DUMP.ppm...
// Prints "DUMP frame N" for each and fails when a dump matches no frame in
// 1..LAST_FRAME, or when the frames do not follow each other in time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/intro.h"
#include "display/display.h"

namespace {

struct Dump {
  const char* path;
  int width = 0, height = 0;
  std::vector<uint16_t> top_left;  // 320 x 240 as RGB565
  bool rest_black = true;
  int frame = -1;
};

uint16_t to_565(const unsigned char* rgb) {
  return static_cast<uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

bool read_dump(Dump& d) {
  FILE* f = std::fopen(d.path, "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &d.width, &d.height, &maxval) == 3 && std::fgetc(f) != EOF;
  if (!header || maxval != 255 || d.width < SCREEN_WIDTH || d.height < SCREEN_HEIGHT) {
    std::fclose(f);
    return false;
  }
  std::vector<unsigned char> row(static_cast<size_t>(d.width) * 3);
  d.top_left.assign(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  bool complete = true;
  for (int y = 0; y < d.height && complete; ++y) {
    complete = std::fread(row.data(), 1, row.size(), f) == row.size();
    for (int x = 0; x < d.width && complete; ++x) {
      const unsigned char* p = &row[static_cast<size_t>(x) * 3];
      if (x < SCREEN_WIDTH && y < SCREEN_HEIGHT) {
        d.top_left[static_cast<size_t>(y) * SCREEN_WIDTH + x] = to_565(p);
      } else if (p[0] | p[1] | p[2]) {
        d.rest_black = false;
      }
    }
  }
  std::fclose(f);
  return complete;
}

bool same(const SDL_Surface* b, const std::vector<uint16_t>& pixels) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const void* line = static_cast<const char*>(b->pixels) + y * b->pitch;
    if (std::memcmp(line, &pixels[static_cast<size_t>(y) * SCREEN_WIDTH], SCREEN_WIDTH * 2) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return std::fprintf(stderr, "usage: vh_frame_match LAST_FRAME DUMP.ppm...\n"), 2;
  const int last = std::atoi(argv[1]);
  std::vector<Dump> dumps;
  for (int i = 2; i < argc; ++i) {
    dumps.emplace_back();
    dumps.back().path = argv[i];
    if (!read_dump(dumps.back())) return std::fprintf(stderr, "FAIL: %s is no whole PPM screendump\n", argv[i]), 1;
  }
  static IntroState s;
  s.assets = &EMBEDDED_ASSETS;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  setup_display(s, TvOutMode::Off);
  if (s.display == nullptr || s.back_buffer == nullptr || !prepare_pictures(s)) return 1;
  // Frame 0 is left out: the framebuffer may still show what was there before.
  draw_frame(s);
  for (int frame = 1; frame <= last; ++frame) {
    draw_frame(s);
    for (Dump& d : dumps) {
      if (d.frame < 0 && same(s.back_buffer, d.top_left)) d.frame = frame;
    }
  }
  int failures = 0, previous = 0;
  for (const Dump& d : dumps) {
    std::printf("%s frame %d\n", d.path, d.frame);
    if (d.frame < 0) ++failures, std::fprintf(stderr, "FAIL: %s shows no frame in 1..%d\n", d.path, last);
    if (!d.rest_black) ++failures, std::fprintf(stderr, "FAIL: %s is not black outside the picture\n", d.path);
    if (d.frame >= 0 && d.frame <= previous) ++failures, std::fprintf(stderr, "FAIL: %s is not later than the dump before\n", d.path);
    if (d.frame >= 0) previous = d.frame;
  }
  shut_down(s);
  return failures == 0 ? 0 : 1;
}
