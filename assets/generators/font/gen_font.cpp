// gen_font: writes the intro's scroller font strip from DejaVu Sans Bold,
// made heavier, with a one-pixel red outline and the hand-drawn glyphs of
// font_strip for @, A, B, 6, 8, 9, E, I, M, W and the heavy punctuation. It refuses
// to write a strip whose outline would open where the wave sets two strips
// of a letter apart, or let the body meet the picture corner to corner
// there (but for a bar's single row of body, slits and marks), or that has
// lost the tapering '!', the body of E's bars or the open bowls of 6 and 9.
//
// Usage: gen_font OUT.bmp      (same bytes on every run)

#include <cstdio>
#include <string>
#include <vector>

#include "font_strip.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One 20 x 20 cell of the decoded strip: 0 nothing, 1 body, 2 outline.
struct Cell {
  const std::vector<uint8_t>& px;
  int code;
  uint8_t at(int x, int y) const {
    return x < 0 || y < 0 || x >= 20 || y >= 20 ? 0 : px[size_t(y) * 1180 + (code - 32) * 20 + x];
  }
};

int ink_width(const Cell& c, int y) {
  int first = 20, last = -1;
  for (int x = 0; x < 20; ++x)
    if (c.at(x, y) != 0) {
      first = first < x ? first : x;
      last = x;
    }
  return last - first + 1;
}

// The '!' must not read as a ':' moved by a row: its stroke stands at
// least twice as tall as its dot and narrows downwards.
bool exclamation_is_a_stroke(const Cell& c, std::string& why) {
  int runs[2][2] = {{-1, -1}, {-1, -1}}, n = 0;
  for (int y = 0; y < 20; ++y) {
    const bool inked = ink_width(c, y) > 0;
    const bool before = y > 0 && ink_width(c, y - 1) > 0;
    if (inked && !before && n < 2) runs[n++][0] = y;
    if (inked && n > 0) runs[n - 1][1] = y;
  }
  if (n != 2) {
    why = "'!' is not one stroke over one dot";
    return false;
  }
  const int stroke = runs[0][1] - runs[0][0] + 1, dot = runs[1][1] - runs[1][0] + 1;
  if (stroke < 2 * dot || ink_width(c, runs[0][0] + 2) <= ink_width(c, runs[0][1] - 2)) {
    why = "'!' has a stroke of " + std::to_string(stroke) + " rows over a dot of " +
          std::to_string(dot) + ": it reads as a colon unless taller and tapering";
    return false;
  }
  return true;
}

// E is the commonest letter: each of its three bars carries body past the
// stem, as F's do, or over a dark picture the middle one is a red line.
bool e_bars_have_body(const Cell& c, std::string& why) {
  int first = 20;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (c.at(x, y) != 0 && x < first) first = x;
  int bars = 0;
  for (int y = 0; y < 20; ++y) bars += c.at(first + 7, y) == 1 && c.at(first + 7, y - 1) != 1;
  if (bars != 3) {
    why = "E has body in " + std::to_string(bars) + " of its 3 bars";
    return false;
  }
  return true;
}

// A bowl (6, 9) shows the picture through a counter of at least 6 pixels,
// and no run of one to three outline pixels cuts into its body from the
// counter (a red notch between body on both sides).
bool bowl_is_open(const Cell& c, std::string& why) {
  bool seen[20][20] = {};
  int counter = 0;
  for (int y0 = 0; y0 < 20; ++y0)
    for (int x0 = 0; x0 < 20; ++x0) {
      if (seen[y0][x0] || c.at(x0, y0) != 0) continue;
      std::vector<int> stack{y0 * 20 + x0};
      seen[y0][x0] = true;
      int size = 0;
      bool edge = false;
      while (!stack.empty()) {
        const int x = stack.back() % 20, y = stack.back() / 20;
        stack.pop_back();
        ++size;
        edge = edge || x == 0 || y == 0 || x == 19 || y == 19;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          const int nx = x + dx[k], ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx > 19 || ny > 19 || seen[ny][nx] || c.at(nx, ny) != 0) continue;
          seen[ny][nx] = true;
          stack.push_back(ny * 20 + nx);
        }
      }
      if (!edge && size > counter) counter = size;
    }
  int notches = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      for (int len = 1; len <= 3; ++len) {
        bool across = c.at(x - 1, y) == 1 && c.at(x + len, y) == 1;
        bool down = c.at(x, y - 1) == 1 && c.at(x, y + len) == 1;
        for (int k = 0; k < len; ++k) {
          across = across && c.at(x + k, y) == 2;
          down = down && c.at(x, y + k) == 2;
        }
        notches += across + down;
      }
  if (counter < 6 || notches > 0) {
    why = std::string(1, char(c.code)) + " has a counter of " + std::to_string(counter) +
          " pixels (at least 6) and " + std::to_string(notches) + " red notches in its body";
    return false;
  }
  return true;
}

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
  // Nor may the body meet the picture corner to corner, but for the one
  // row of body a bar keeps (outline there would leave the bar none).
  std::vector<int> cornered;
  int bar_rows = 0;
  const int corners = count_strip_corner_contacts(strip.bmp, &cornered, &bar_rows);
  std::printf(
      "gen_font: %d body pixels (bars' single rows, between strokes, in marks) meet the picture "
      "corner to corner on the wave's steepest steps; no others do\n",
      bar_rows);
  if (corners != 0) {
    std::string which;
    for (int code : cornered) which += char(code);
    std::fprintf(stderr,
                 "gen_font: %d body pixels would meet the picture corner to corner where the "
                 "wave sets a strip off, in: %s\n",
                 corners, which.c_str());
    return 1;
  }
  // Shapes drawn by hand that a later change must not lose.
  std::vector<uint8_t> px;
  decode_strip(strip.bmp, px);
  std::string why;
  if (!exclamation_is_a_stroke(Cell{px, '!'}, why) || !e_bars_have_body(Cell{px, 'E'}, why) ||
      !bowl_is_open(Cell{px, '6'}, why) || !bowl_is_open(Cell{px, '9'}, why)) {
    std::fprintf(stderr, "gen_font: %s\n", why.c_str());
    return 1;
  }
  if (!write_file(argv[1], strip.bmp)) {
    std::fprintf(stderr, "gen_font: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
