// gen_font: writes the intro's scroller font strip from DejaVu Sans Bold,
// made heavier, with a one-pixel red outline and the hand-drawn glyphs of
// font_strip for @, A, B, 8, E, I, M, W and the heavy punctuation. It refuses
// to write a strip whose outline would open where the wave sets two strips
// of a letter apart.
//
// Usage: gen_font OUT.bmp      (same bytes on every run)

#include <cstdio>
#include <string>
#include <vector>

#include "font_strip.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool write_file(const char* path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.bmp\n", argv[0]);
    return 2;
  }
  FontStripOptions opt;
  opt.hand_drawn = true;
  FontStripResult strip;
  std::string err;
  if (!render_font_strip(kFontPath, opt, strip, err)) {
    std::fprintf(stderr, "gen_font: %s (package fonts-dejavu-core)\n", err.c_str());
    return 1;
  }
  if (!strip.missing.empty() || !strip.reshaped.empty() || !strip.undrawable.empty()) {
    std::fprintf(stderr,
                 "gen_font: %s lacks or cannot keep the shape of "
                 "%zu characters\n",
                 kFontPath, strip.missing.size() + strip.reshaped.size() + strip.undrawable.size());
    return 1;
  }
  // The outline must hold wherever the wave sets two strips apart.
  std::vector<int> gapped;
  const int gaps = count_strip_edge_gaps(strip.bmp, &gapped);
  if (gaps < 0) {
    std::fprintf(stderr, "gen_font: the strip made is not a 1180 x 20 4-bit BMP\n");
    return 1;
  }
  if (gaps > 0) {
    std::string which;
    for (int code : gapped) which += char(code);
    std::fprintf(stderr,
                 "gen_font: %d body pixels would touch the picture beside a strip "
                 "the wave sets off (a gap in the outline), in: %s\n",
                 gaps, which.c_str());
    return 1;
  }
  if (!write_file(argv[1], strip.bmp)) {
    std::fprintf(stderr, "gen_font: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
