// font_strip: rasterises a TrueType or OpenType face into the intro's
// scroller font strip, a 4-bit BMP of 59 cells (20x20 each) for character
// codes 32..90. Glyph bodies are magenta (1) with a red (2) outline;
// everything else is black (0), which the intro draws as transparent.
// Used by gen_font (the committed strip) and intro-media (a maker's font).

#include "font_strip.h"

#include "bmp_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kCell = 20;
const int kFirst = 32;
const int kLast = 90;
const int kCount = kLast - kFirst + 1;
const int kStripW = kCell * kCount;  // 1180

const uint8_t kBlack = 0;
const uint8_t kBody = 1;
const uint8_t kEdge = 2;

// Outlined capitals span rows 0..17, leaving two rows below the baseline
// outline for descenders (Q, J, comma, parentheses).
const int kCapBody = 16;      // cap height of the body, pixels
const int kBaselineRow = 17;  // first row below the body's baseline
// The face is made heavier by the weight option (1/64 px, sideways): the
// intro shows the body as a darkened window onto the picture, which only
// reads when stems are about five pixels wide. Sideways only: the counters
// between the bars of B, 8 or S have no height to spare.
const int kBoldY64 = 0;
// Cap height before emboldening, 1/64 px.
const FT_Pos kCap64 = kCapBody * 64 - kBoldY64;
const int kMaxInkW = kCell - 2;  // one black column each side

struct Grid {
  int w = 0, h = 0;
  std::vector<uint8_t> v;
  Grid(int w_, int h_) : w(w_), h(h_), v(size_t(w_) * h_, 0) {}
  uint8_t at(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : v[size_t(y) * w + x];
  }
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) v[size_t(y) * w + x] = c;
  }
};

// Working canvas for one glyph: wider and taller than a cell so nothing is
// lost before we measure and place it.
const int kCanvas = 40;
const int kCanvasBase = 28;    // baseline row inside the canvas
const int kCanvasOrigin = 10;  // pen x inside the canvas

// Less horizontal emboldening (1/64 px) for glyphs whose strokes crowd
// together once squeezed to fit the cell.
int less_bold_x(int code) {
  switch (code) {
    case 'W':
      return 32;
    default:
      return 0;
  }
}

// Glyphs that would lose their shape if only their ends were shortened to
// fit the cell are refitted as a whole into a vertical band (1/64 px above
// the baseline, before emboldening): '$' is scaled evenly into the full cell
// height; 'J' is shortened to sit on the baseline so its hook stays big.
struct Band {
  FT_Pos lo, hi;
  bool keep_aspect;
};

bool band_for(int code, Band& band) {
  switch (code) {
    case '$':
      band = Band{-2 * 64, kCap64 + 64, true};
      return true;
    case 'J':
      band = Band{0, kCap64, false};
      return true;
    default:
      return false;
  }
}

void fit_band(FT_Outline& o, const Band& band) {
  FT_BBox b;
  FT_Outline_Get_CBox(&o, &b);
  if (b.yMax <= b.yMin) return;
  const double s = std::min(1.0, double(band.hi - band.lo) / double(b.yMax - b.yMin));
  FT_Matrix m;
  m.xx = band.keep_aspect ? FT_Fixed(std::lround(s * 65536.0)) : 0x10000;
  m.yy = FT_Fixed(std::lround(s * 65536.0));
  m.xy = m.yx = 0;
  FT_Outline_Transform(&o, &m);
  FT_Outline_Get_CBox(&o, &b);
  FT_Outline_Translate(&o, 0, (band.lo + band.hi) / 2 - (b.yMin + b.yMax) / 2);
}

int expected_parts(int code);

// Renders one character's coverage: narrowed by xscale, with the parts
// below the baseline and above the cap height shortened by squeeze so tall
// glyphs fit the cell without changing their capital part, then emboldened by
// the weight (sideways) and kBoldY64 less less64 and shifted right by
// shift64 (1/64 px).
long renders_left = 0;

bool render_cover(FT_Face face, int code, int weight64, double xscale, double squeeze, int shift64,
                  int less64, Grid& out) {
  --renders_left;
  const int bold_x = weight64 - less_bold_x(code) - less64;
  // Thinning vertically leaves spikes where curves meet (the waist of
  // '8'), so only glyphs whose pieces sit one above the other get it.
  const int bold_y = kBoldY64 - (expected_parts(code) > 1 ? less64 : 0);
  if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Matrix m;
  m.xx = FT_Fixed(std::lround(xscale * 65536.0));
  m.xy = 0;
  m.yx = 0;
  m.yy = 0x10000;
  FT_Outline_Transform(&slot->outline, &m);
  FT_Outline& o = slot->outline;
  Band band;
  if (band_for(code, band)) fit_band(o, band);
  for (int i = 0; i < o.n_points; ++i) {
    FT_Pos& y = o.points[i].y;
    if (y < 0) y = FT_Pos(std::lround(y * squeeze));
    if (y > kCap64) y = kCap64 + FT_Pos(std::lround((y - kCap64) * squeeze));
  }
  // FreeType's emboldening keeps the bottom edge in place, so the
  // baseline stays put and only the top goes up.
  if (FT_Outline_EmboldenXY(&slot->outline, bold_x, bold_y)) return false;
  FT_Outline_Translate(&slot->outline, shift64, 0);
  out = Grid(kCanvas, kCanvas);
  // A damaged outline can span thousands of pixels: its bitmap would take
  // seconds and gigabytes, and nothing that large fits a cell anyway.
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  const FT_Pos far = FT_Pos(4 * kCanvas) * 64;
  if (box.xMin < -far || box.yMin < -far || box.xMax > far || box.yMax > far) return true;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
  const FT_Bitmap& bm = slot->bitmap;
  int x0 = kCanvasOrigin + slot->bitmap_left;
  int y0 = kCanvasBase - slot->bitmap_top;
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x)
      out.set(x0 + int(x), y0 + int(y), bm.buffer[y * bm.pitch + x]);
  return true;
}

// Body from coverage, then a one-pixel square outline around it. (Two
// pixels were tried: at 20 px cells they fill the gaps between strokes of
// K, M, S or W with red, and leave no room for the cap height.)
Grid shade(const Grid& cover, int threshold) {
  Grid g(cover.w, cover.h);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (cover.at(x, y) >= threshold) g.set(x, y, kBody);
  Grid out = g;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      if (g.at(x, y) == kBody) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = g.at(x + dx, y + dy) == kBody;
      if (near) out.set(x, y, kEdge);
    }
  return out;
}

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive
  bool empty() const { return x1 < x0; }
  int width() const { return empty() ? 0 : x1 - x0 + 1; }
};

Box ink_box(const Grid& g) {
  Box b;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.at(x, y) != kBlack) {
        if (x < b.x0) b.x0 = x;
        if (x > b.x1) b.x1 = x;
        if (y < b.y0) b.y0 = y;
        if (y > b.y1) b.y1 = y;
      }
  return b;
}

// How far a coverage map is from pure black/white; lower means stems and
// bars land on pixel boundaries and threshold cleanly.
long blur_score(const Grid& cover) {
  long s = 0;
  for (uint8_t c : cover.v) s += c < 128 ? c : 255 - c;
  return s;
}

// A connected region of a grid, as found by regions().
struct Region {
  int area = 0;
  bool border = false;  // touches the canvas edge
};

// Regions of pixels that are black (ink == false) or not black (ink ==
// true); diagonal neighbours join only with diag.
std::vector<Region> regions(const Grid& g, bool ink, bool diag) {
  Grid seen(g.w, g.h);
  std::vector<int> stack;
  std::vector<Region> found;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      if ((g.at(x, y) != kBlack) != ink || seen.at(x, y)) continue;
      Region r;
      stack.assign(1, y * g.w + x);
      seen.set(x, y, 1);
      while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        int px = p % g.w, py = p / g.w;
        ++r.area;
        if (px == 0 || py == 0 || px == g.w - 1 || py == g.h - 1) r.border = true;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0) == (dy == 0) && !(diag && dx && dy)) continue;
            int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h) continue;
            if ((g.at(nx, ny) != kBlack) != ink || seen.at(nx, ny)) continue;
            seen.set(nx, ny, 1);
            stack.push_back(ny * g.w + nx);
          }
      }
      found.push_back(r);
    }
  return found;
}

// Counters big enough to show the picture through: a single black pixel
// inside a heavy letter reads as a stray dot, not as a hole.
const int kMinCounter = 3;

int open_holes(const Grid& g) {
  int holes = 0;
  for (const Region& r : regions(g, false, false))
    if (!r.border && r.area >= kMinCounter) ++holes;
  return holes;
}

// Pieces the shape has in the font; 0 lets them touch, as the rings of
// '%' cannot clear its slash in 18 pixels.
int expected_parts(int code) {
  switch (code) {
    case '%':
      return 0;
    case '!':
    case '"':
    case ':':
    case ';':
    case '=':
    case '?':
      return 2;
    default:
      return 1;
  }
}

// Separate pieces of the body (the dot of '!', the two bars of '=') must
// keep black between their outlines, or they merge into one red shape.
bool parts_apart(const Grid& g, int want) {
  if (want == 0) return true;
  Grid body(g.w, g.h);
  for (size_t i = 0; i < g.v.size(); ++i)
    if (g.v[i] == kBody) body.v[i] = kBody;
  const size_t pieces = regions(body, true, true).size();
  return pieces >= size_t(want) && regions(g, true, true).size() == pieces;
}

// Counters the shape has in the font; thresholding must not close them.
int expected_holes(int code) {
  switch (code) {
    case 'A':
    case 'D':
    case 'O':
    case 'P':
    case 'Q':
    case 'R':
    case '0':
    case '4':
    case '6':
    case '9':
    case '@':
      return 1;
    case 'B':
    case '8':
    case '%':
      return 2;
    default:
      return 0;
  }
}

// The font's '@' has too many nested strokes for 20 px, so it is drawn by
// hand: a ring with a one-storey 'a' inside, body only ('#'); the outline
// is added like for every other glyph. Bottom row sits on the baseline.
const char* const kAtBody[] = {
    "....######....", "..##########..", ".###......###.", "##....####..##",
    "##..#######.##", "##.###...##.##", "##.##....##.##", "##.##....##.##",
    "##.##....##.##", "##.##....##.##", "##.###...##.##", "##..##########",
    "##...####.####", ".###..........", "..##########..", "....#######...",
};

// At 20 px the face's own A, B and 8 keep counters of one or two pixels,
// which the outline fills with red. These are drawn by hand with counters
// that show the picture through, in the face's heavy square style. The
// crossbar of A and the waists of B and 8 are three rows deep: the doubled
// edges above and below them (heavy_joins) leave one row of body, so the
// picture shows through them as through the stems.
const char* const kABody[] = {
    "....########....", "...##########...", "..####....####..", ".####......####.",
    ".####......####.", ".####......####.", ".####......####.", ".##############.",
    ".##############.", ".##############.", "####........####", "####........####",
    "####........####", "####........####", "####........####", "####........####",
};

const char* const kBBody[] = {
    "############...", "#############..", "####.....####..", "####......####.",
    "####......####.", "####.....####..", "############...", "#############..",
    "##############.", "####......#####", "####.......####", "####.......####",
    "####......#####", "###############", "##############.", "#############..",
};

const char* const kEightBody[] = {
    "..##########..", ".############.", "####......####", "####......####",
    "####......####", "####......####", ".############.", ".############.",
    ".############.", "####......####", "####......####", "####......####",
    "####......####", "#####....#####", ".############.", "..##########..",
};

// The face's I is a bare stem, seven pixels of ink in a 20-pixel cell, so
// a word like STILL falls apart around it; serifs give it some width.
const char* const kIBody[] = {
    "#########", "#########", "#########", "..#####..", "..#####..", "..#####..",
    "..#####..", "..#####..", "..#####..", "..#####..", "..#####..", "..#####..",
    "..#####..", "#########", "#########", "#########",
};

// The face's M and W have strokes that converge into gaps of a pixel or
// two, which the outline turns into red cracks. Drawn instead as stems with
// a V between them: M's V hangs from the cap line and runs on to the
// baseline as a short middle leg, W's stands on the baseline and runs up
// to the cap line; no crossbar, so neither reads as H. Every gap is at least
// three pixels wide but for the tip of the V.
const char* const kMBody[] = {
    "###..........###", "####........####", "#####......#####", "#####......#####",
    "######....######", "######....######", "#######..#######", "################",
    "###....##....###", "###....##....###", "###....##....###", "###....##....###",
    "###....##....###", "###....##....###", "###....##....###", "###....##....###",
};

const char* const kWBody[] = {
    "###....##....###", "###....##....###", "###....##....###", "###....##....###",
    "###....##....###", "###....##....###", "###....##....###", "###....##....###",
    "################", "#######..#######", "######....######", "######....######",
    "#####......#####", "#####......#####", "####........####", "###..........###",
};

// The face's E keeps one pixel of picture between the outlines of its
// bars; where the body is dark, only the outline shows and the counters
// read as closed. Thinner bars leave two rows of picture in each. Each bar
// is three rows deep, so that the doubled edges above and below it leave a
// row of body, as in F; the three bars and two counters then need one row
// more than the cap height, which the E takes below the baseline.
const char* const kEBody[] = {
    "#############", "#############", "#############", "#####........", "#####........",
    "#####........", "#####........", "###########..", "###########..", "###########..",
    "#####........", "#####........", "#####........", "#####........", "#############",
    "#############", "#############",
};

// The face's 6 and 9 keep a counter of one pixel, ringed by red that
// reads as a notch cut into the bowl; drawn by hand like the 8, with a
// bowl open to the picture.
const char* const kSixBody[] = {
    "..##########..", ".############.", "####......####", "####..........",
    "####..........", "####..........", "#############.", "##############",
    "##############", "####......####", "####......####", "####......####",
    "####......####", "#####....#####", ".############.", "..##########..",
};

const char* const kNineBody[] = {
    "..##########..", ".############.", "#####....#####", "####......####",
    "####......####", "####......####", "####......####", "##############",
    "##############", ".#############", "..........####", "..........####",
    "..........####", "####......####", ".############.", "..##########..",
};

// Punctuation on the wave: each column of two pixels rides at its own
// height, so a thin mark breaks up or reads as an apostrophe where the wave
// climbs. These marks are as heavy as a stem, with dots four pixels wide
// that stand in exactly two strips, centred in their cells (see
// kMarkLeft) so that a word does not end in a wide gap. Their top and
// bottom rows turn to outline where a strip beside them steps away
// (close_strip_gaps), so the dots are drawn a row or two taller than they
// show.
const char* const kStopBody[] = {
    "####", "####", "####", "####", "####", "####",
};

// Drawn two rows deeper than the baseline: the tail.
const char* const kCommaBody[] = {
    "####", "####", "####", "####", "####", "####", ".##.", "##..",
};

// Five rows between the colon's dots: on the wave's steep parts, where
// neighbouring strips stand two pixels apart, a narrower gap runs the dots
// together into one slanted stroke.
const char* const kColonBody[] = {
    "####", "####", "####", "####", "####", "....", "....", "....",
    "....", "....", "####", "####", "####", "####", "####",
};

const char* const kSemicolonBody[] = {
    "####", "####", "####", "####", "####", "....", "....", "....", "....",
    "....", "####", "####", "####", "####", "####", ".##.", "##..",
};

// The face's '!' and '?' keep two pixels between the stroke and the dot,
// which a two-pixel step of the wave closes: five rows clear above the
// dot. The '!' is a tall stroke narrowing downwards over a small dot, so
// that it is not read as a colon.
const char* const kExclamationBody[] = {
    "######", "######", "######", ".####.", ".####.", ".####.", "..##..", "..##..",
    "......", "......", "......", "......", "......", "..##..", "..##..", "..##..",
};

const char* const kQuestionBody[] = {
    ".########.", "##########", "##########", "####..####", "......####", "...######.",
    "...####...", "..........", "..........", "..........", "..........", "..........",
    "...####...", "...####...", "...####...", "...####...",
};

// The message separates its passages with '*', drawn as a beacon-like
// diamond at the middle of the capitals, where the wave carries it as one
// shape rather than as the three specks of an ellipsis.
const char* const kStarBody[] = {
    ".....#.....", "....###....", "...#####...", "..#######..", ".#########.", "###########",
    ".#########.", "..#######..", "...#####...", "....###....", ".....#.....",
};

struct HandDrawn {
  int code;
  const char* const* rows;
  int n;
  int below;  // rows of the drawing under the baseline (negative: raised)
  int left;   // first column of the outline in the cell, or -1: as any glyph
};

// The first column of the marks' outline in the cell: their dots then fill
// the two strips at columns 8..11, the middle of the cell.
const int kMarkLeft = 7;
const int kQuestionLeft = 4;

#define HAND(code, rows, below, left) \
  { code, rows, int(sizeof rows / sizeof rows[0]), below, left }
const HandDrawn kHandDrawn[] = {
    HAND('@', kAtBody, 0, -1),
    HAND('A', kABody, 0, -1),
    HAND('B', kBBody, 0, -1),
    HAND('8', kEightBody, 0, -1),
    HAND('6', kSixBody, 0, -1),
    HAND('9', kNineBody, 0, -1),
    HAND('M', kMBody, 0, -1),
    HAND('W', kWBody, 0, -1),
    HAND('E', kEBody, 1, -1),
    HAND('I', kIBody, 0, -1),
    HAND('.', kStopBody, 0, kMarkLeft),
    HAND(',', kCommaBody, 2, kMarkLeft),
    HAND(':', kColonBody, 0, kMarkLeft),
    HAND(';', kSemicolonBody, 2, kMarkLeft),
    HAND('!', kExclamationBody, 0, kMarkLeft - 1),
    HAND('?', kQuestionBody, 0, kQuestionLeft),
    HAND('*', kStarBody, -3, -1),
};
#undef HAND

struct Glyph {
  Grid shaded{kCanvas, kCanvas};
  Box box;
  int left = -1;  // as HandDrawn::left
};

// Outline pixels directly above or below the body get a second row inside
// the body (see FontStripOptions::heavy_joins).
void double_edges(Grid& g) {
  Grid in = g;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (in.at(x, y) == kBody && (in.at(x, y - 1) == kEdge || in.at(x, y + 1) == kEdge))
        g.set(x, y, kEdge);
}

bool takes_heavy_joins(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
}

// Builds a glyph from a hand-drawn body, its last row `below` rows under
// the baseline row.
Glyph hand_glyph(const HandDrawn& h) {
  Grid cover(kCanvas, kCanvas);
  for (int y = 0; y < h.n; ++y)
    for (int x = 0; h.rows[h.n - 1 - y][x]; ++x)
      if (h.rows[h.n - 1 - y][x] == '#')
        cover.set(kCanvasOrigin + x, kCanvasBase - 1 + h.below - y, 255);
  Glyph g;
  g.shaded = shade(cover, 128);
  g.box = ink_box(g.shaded);
  g.left = h.left;
  return g;
}

// The canvas rows a glyph may occupy so that it lands inside its cell.
const int kTopRow = kCanvasBase - kBaselineRow;
const int kBottomRow = kTopRow + kCell - 1;

// Picks weight, squeezes, sub-pixel shift and threshold for one character:
// the most emboldening, then the least narrowing, then the least shortening
// of its ends, that fits the cell; among the shifts that fit, the crispest;
// and for each shift the lowest threshold that keeps every counter open and
// every piece apart. Crowded glyphs (A, 4, 8, %) thus lose weight only as
// far as their counters need, down to a little under the face's own.
// With `shapes` off, the counters and pieces that DejaVu's letters have are
// not asked for (another face may draw an open 4 or a joined '!').
bool make_glyph(FT_Face face, int code, const FontStripOptions& opt, bool shapes, Glyph& out,
                std::string& err) {
  if (opt.hand_drawn)
    for (const HandDrawn& h : kHandDrawn)
      if (h.code == code) {
        out = hand_glyph(h);
        return true;
      }
  const int want_holes = shapes ? expected_holes(code) : 0;
  const int want_parts = shapes ? expected_parts(code) : 0;
  for (int less = 0; less <= opt.weight64 + 64; less += 16)
    // Faces that keep no shape at the usual narrowing may narrow further.
    for (int xs = 40; xs >= (shapes ? 22 : 12); --xs)
      for (int sq = 20; sq >= 6; --sq) {
        const double xscale = xs / 40.0, squeeze = sq / 20.0;
        bool found = false, too_tall = false;
        long best_blur = 0;
        Glyph best;
        for (int shift = 0; shift < 64; shift += 8) {
          Grid cover(kCanvas, kCanvas);
          if (renders_left <= 0) {
            err = "it took too long to fit";
            return false;
          }
          if (!render_cover(face, code, opt.weight64, xscale, squeeze, shift, less, cover)) {
            err = "its outline cannot be drawn";
            return false;
          }
          long blur = blur_score(cover);
          for (int t = 112; t <= 200; t += 8) {
            --renders_left;  // each threshold tried costs about a rendering
            Grid g = shade(cover, t);
            Box b = ink_box(g);
            // Thinner bodies rarely fit better; squeeze more instead.
            if (b.y0 < kTopRow || b.y1 > kBottomRow) too_tall = true;
            if (b.width() > kMaxInkW || b.y0 < kTopRow || b.y1 > kBottomRow) break;
            if (open_holes(g) < want_holes) continue;
            if (!parts_apart(g, want_parts)) continue;
            if (!found || blur < best_blur) {
              found = true;
              best_blur = blur;
              best.shaded = g;
              best.box = b;
            }
            break;
          }
        }
        if (found) {
          out = best;
          return true;
        }
        // Shortening the ends only helps a glyph that was too tall.
        if (!too_tall) break;
      }
  err = "no size of it fits the 20 x 20 cell";
  return false;
}

// Marks that end a word or a clause belong to the letter before them, the
// opening bracket to the letter after it.
int left_margin(int code, int width) {
  switch (code) {
    case '.':
    case ',':
    case ':':
    case ';':
    case '!':
    case '?':
    case ')':
      return 0;
    case '(':
      return kCell - width;
    default:
      return (kCell - width) / 2;
  }
}

// Copies a shaded glyph into its strip cell, baseline on kBaselineRow.
bool place(const Glyph& gl, int cell, Grid& strip, std::string& err) {
  const Box& b = gl.box;
  int left = gl.left >= 0 ? gl.left : left_margin(kFirst + cell, b.width());
  int dx = cell * kCell + left - b.x0;
  int dy = kBaselineRow - kCanvasBase;
  if (b.y0 + dy < 0 || b.y1 + dy >= kCell) {
    err = std::string("'") + char(kFirst + cell) + "' (character " + std::to_string(kFirst + cell) +
          ") comes out taller than its 20-pixel cell";
    return false;
  }
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) strip.set(x + dx, y + dy, gl.shaded.at(x, y));
  return true;
}

// The rows by which one 2-pixel strip of the scroller can stand off the
// strip before it: the steps of its wave, trunc(128 cos(2 pi i / 256))
// halved, between neighbouring entries.
void wave_steps(int& lo, int& hi) {
  auto wave = [](int i) {
    const double pi = 3.14159265358979323846;
    int v = int(128.0 * std::cos(2.0 * pi * i / 256.0));
    return std::max(-127, std::min(127, v)) >> 1;
  };
  lo = hi = 0;
  for (int i = 0; i < 256; ++i) {
    const int d = wave((i + 1) % 256) - wave(i);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
}

// Body pixels of the cell at `x0` of the strip that the picture would touch
// directly, beside them, when the scroller sets the strip next to theirs
// some rows higher or lower: there the outline would have a one-pixel gap.
// A strip's columns are x0 + 2k and x0 + 2k + 1; the cells beside are
// taken as empty.
int strip_edge_gaps(const Grid& strip, int x0, Grid* gaps, int reach = 0);

// Body pixels of the cell at `x0` that the picture would touch corner to
// corner only: diagonally, across a strip's edge, where the strip beside
// stands a step of the wave off (the outline one pixel thick at a
// diagonal there). A column's run of body that is nothing but such pixels
// is a bar's one row of body (the middle bar of E, the crossbar of A): it
// is left out, and so is a pixel with body on both sides, which outline
// would cut into a red slit (where the strokes of M and W meet), and
// every pixel of a punctuation mark, whose 4 x 4 dots have no row to spare;
// those are counted in `kept` when given.
int strip_corner_contacts(const Grid& strip, int x0, Grid* contacts, int* kept = nullptr) {
  const int code = kFirst + x0 / kCell;
  const bool mark = !takes_heavy_joins(code);
  Grid side(strip.w, strip.h), corner(strip.w, strip.h);
  strip_edge_gaps(strip, x0, &side);
  strip_edge_gaps(strip, x0, &corner, 1);
  int found = 0;
  if (kept) *kept = 0;
  for (int x = x0; x < x0 + kCell; ++x)
    for (int y = 0; y < kCell;) {
      if (strip.at(x, y) != kBody) {
        ++y;
        continue;
      }
      int end = y, marked = 0;
      while (end < kCell && strip.at(x, end) == kBody) {
        marked += corner.at(x, end) && !side.at(x, end);
        ++end;
      }
      for (int k = y; k < end; ++k) {
        if (!corner.at(x, k) || side.at(x, k)) continue;
        const bool slit = x > x0 && x + 1 < x0 + kCell && strip.at(x - 1, k) == kBody &&
                          strip.at(x + 1, k) == kBody;
        if (marked == end - y || slit || mark) {
          if (kept) ++*kept;
          continue;
        }
        ++found;
        if (contacts) contacts->set(x, k, 1);
      }
      y = end;
    }
  return found;
}

// Turns to outline the body pixels of the cell at `x0` that meet the
// picture beside them or corner to corner, going round until nothing
// changes (each pixel turned can leave a neighbour no longer between body
// on both sides).
void close_strip_cell(Grid& strip, int x0) {
  for (bool changed = true; changed;) {
    Grid gaps(strip.w, strip.h);
    const int n = strip_edge_gaps(strip, x0, &gaps) + strip_corner_contacts(strip, x0, &gaps);
    changed = n > 0;
    for (size_t i = 0; i < gaps.v.size(); ++i)
      if (gaps.v[i]) strip.v[i] = kEdge;
  }
}

int strip_edge_gaps(const Grid& strip, int x0, Grid* gaps, int reach) {
  int lo, hi;
  wave_steps(lo, hi);
  // A reach of 1 takes in the pixels diagonally beside as well.
  lo -= reach;
  hi += reach;
  auto ink = [&](int x, int y) {
    return x >= 0 && x < kCell && y >= 0 && y < kCell && strip.at(x0 + x, y) != kBlack;
  };
  int found = 0;
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x) {
      if (strip.at(x0 + x, y) != kBody) continue;
      // The neighbour across the strip's edge, in the strip stepped by d.
      const int nx = x % 2 ? x + 1 : x - 1, sign = x % 2 ? -1 : 1;
      bool open = false;
      for (int d = lo; d <= hi && !open; ++d) open = !ink(nx, y + sign * d);
      if (!open) continue;
      ++found;
      if (gaps) gaps->set(x0 + x, y, 1);
    }
  return found;
}

// Palette: black, magenta (body), red (outline), then unused black.
std::vector<uint8_t> encode_bmp(const Grid& strip) {
  std::vector<BmpColour> palette(16, BmpColour{0, 0, 0});
  palette[1] = BmpColour{0xff, 0x00, 0xff};
  palette[2] = BmpColour{0xff, 0x00, 0x00};
  return encode_palette_bmp(strip.w, strip.h, 4, palette, strip.v);
}

// Sets the size (in 1/64 px) so the font's cap height, measured on 'H', is
// exactly kCapBody pixels, keeping flat tops and bottoms on pixel edges.
// A face without 'H' is measured by the cap height its OS/2 table gives.
bool size_for_caps(FT_Face face) {
  FT_Pos cap_units = 0;
  if (FT_Get_Char_Index(face, 'H') != 0 && FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0)
    cap_units = face->glyph->metrics.height;
  if (cap_units <= 0) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 2) cap_units = os2->sCapHeight;
  }
  if (cap_units <= 0) return false;
  FT_F26Dot6 ppem64 =
      FT_F26Dot6(std::lround(double(kCap64) * face->units_per_EM / double(cap_units)));
  return FT_Set_Char_Size(face, 0, ppem64, 72, 72) == 0;
}

}  // namespace

namespace {

// A first rendering at full size: a glyph that draws nothing there (or
// fails) is damaged, and no smaller size would show more of it.
bool draws_ink(FT_Face face, int code, const FontStripOptions& opt) {
  Grid cover(kCanvas, kCanvas);
  if (!render_cover(face, code, opt.weight64, 1.0, 1.0, 0, 0, cover)) return false;
  for (uint8_t c : cover.v)
    if (c >= 112) return true;
  return false;
}

bool render_face(FT_Library lib, FT_Face face, const std::string& name, const FontStripOptions& opt,
                 FontStripResult& result, std::string& err) {
  bool ok = true;
  if (!FT_IS_SCALABLE(face)) {
    err = name +
          " is a bitmap font: use a TrueType or OpenType "
          "outline font";
    ok = false;
  } else if (!size_for_caps(face)) {
    err = name +
          " has no capital H and no cap height to size its "
          "letters by: choose a font with Latin capitals";
    ok = false;
  }
  renders_left = opt.render_budget;
  Grid strip(kStripW, kCell);
  for (int code = kFirst + 1; ok && code <= kLast; ++code) {
    bool hand = false;
    for (const HandDrawn& h : kHandDrawn) hand = hand || (opt.hand_drawn && h.code == code);
    if (!hand && FT_Get_Char_Index(face, FT_ULong(code)) == 0) {
      result.missing.push_back(code);
      continue;
    }
    if (!hand && !draws_ink(face, code, opt)) {
      result.undrawable.push_back(code);
      continue;
    }
    Glyph gl;
    if (!make_glyph(face, code, opt, true, gl, err)) {
      if (!make_glyph(face, code, opt, false, gl, err)) {
        result.undrawable.push_back(code);
        err.clear();
        continue;
      }
      result.reshaped.push_back(code);
    }
    if (gl.box.empty()) {
      result.undrawable.push_back(code);
      continue;
    }
    if (opt.heavy_joins && takes_heavy_joins(code)) double_edges(gl.shaded);
    ok = place(gl, code - kFirst, strip, err);
  }
  result.renders = opt.render_budget - renders_left;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (ok && opt.close_strip_gaps)
    for (int cell = 0; cell < kCount; ++cell) close_strip_cell(strip, cell * kCell);
  if (ok) result.bmp = encode_bmp(strip);
  return ok;
}

bool weight_ok(const FontStripOptions& opt, std::string& err) {
  if (opt.weight64 < 0 || opt.weight64 > 128) {
    err = "the weight must lie between 0 and 128 (1/64 pixel)";
    return false;
  }
  return true;
}

}  // namespace

bool render_font_strip(const std::string& font_path, const FontStripOptions& opt,
                       FontStripResult& result, std::string& err) {
  result = FontStripResult{};
  if (!weight_ok(opt, err)) return false;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    err = "cannot start FreeType";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font_path.c_str(), 0, &face)) {
    FT_Done_FreeType(lib);
    err = "cannot open " + font_path + " as a font (TrueType .ttf or OpenType .otf expected)";
    return false;
  }
  return render_face(lib, face, font_path, opt, result, err);
}

bool render_font_strip_data(const std::vector<uint8_t>& font_bytes, const std::string& name,
                            const FontStripOptions& opt, FontStripResult& result,
                            std::string& err) {
  result = FontStripResult{};
  if (!weight_ok(opt, err)) return false;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    err = "cannot start FreeType";
    return false;
  }
  FT_Face face = nullptr;
  if (font_bytes.empty() ||
      FT_New_Memory_Face(lib, font_bytes.data(), FT_Long(font_bytes.size()), 0, &face)) {
    FT_Done_FreeType(lib);
    err = name +
          " cannot be opened as a font (TrueType .ttf or OpenType "
          ".otf expected): is it a font file, and whole?";
    return false;
  }
  return render_face(lib, face, name, opt, result, err);
}

bool decode_strip(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& index) {
  auto u32 = [&](size_t at) {
    return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 |
           uint32_t(bmp[at + 3]) << 24;
  };
  const size_t pitch = (size_t(kStripW) * 4 + 31) / 32 * 4;
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || u32(18) != uint32_t(kStripW) ||
      u32(22) != uint32_t(kCell) || (bmp[28] | bmp[29] << 8) != 4 ||
      u32(10) + pitch * kCell > bmp.size())
    return false;
  index.assign(size_t(kStripW) * kCell, 0);
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kStripW; ++x) {
      const uint8_t b = bmp[u32(10) + size_t(kCell - 1 - y) * pitch + size_t(x / 2)];
      index[size_t(y) * kStripW + x] = x % 2 ? b & 15 : b >> 4;
    }
  return true;
}

int count_strip_edge_gaps(const std::vector<uint8_t>& bmp, std::vector<int>* codes) {
  std::vector<uint8_t> index;
  if (!decode_strip(bmp, index)) return -1;
  Grid strip(kStripW, kCell);
  strip.v = index;
  int total = 0;
  for (int cell = 0; cell < kCount; ++cell) {
    const int n = strip_edge_gaps(strip, cell * kCell, nullptr);
    if (n > 0 && codes) codes->push_back(kFirst + cell);
    total += n;
  }
  return total;
}

int count_strip_corner_contacts(const std::vector<uint8_t>& bmp, std::vector<int>* codes,
                                int* kept) {
  std::vector<uint8_t> index;
  if (!decode_strip(bmp, index)) return -1;
  Grid strip(kStripW, kCell);
  strip.v = index;
  int total = 0;
  if (kept) *kept = 0;
  for (int cell = 0; cell < kCount; ++cell) {
    int left = 0;
    const int n = strip_corner_contacts(strip, cell * kCell, nullptr, &left);
    if (n > 0 && codes) codes->push_back(kFirst + cell);
    total += n;
    if (kept) *kept += left;
  }
  return total;
}
