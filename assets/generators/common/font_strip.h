// The scroller font strip (1180 x 20, 4-bit BMP, 59 cells for the codes
// 32..90) rasterised from a TrueType or OpenType face with FreeType.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontStripOptions {
  // Extra sideways emboldening, 1/64 pixel (0..128); glyphs that do not
  // fit their cell or close their counters lose some of it.
  int weight64 = 64;
  // The intro's own hand-drawn bodies, made beside DejaVu Sans Bold, for
  // the glyphs whose counters or strokes that face cannot keep open in 20
  // pixels (@, A, B, 6, 8, 9, E, M, W), an I with serifs, and the heavy
  // punctuation marks (. , : ; ! ?), centred in their cells.
  bool hand_drawn = false;
  // Letters and digits get a second row of outline inside every top and
  // bottom edge. The scroller shifts each 2-pixel strip of a glyph on its
  // own, by up to 2 pixels against its neighbour on the wave's steep
  // parts; a one-pixel edge then breaks into loose dashes, a doubled one
  // still touches corner to corner.
  bool heavy_joins = true;
  // The fitting tries sizes, weights, shifts and thresholds for each
  // glyph; a face whose glyphs all resist it stops after this many tries
  // in all (renderings and thresholds; a real face takes up to about
  // 220,000, a few seconds) and its glyphs not yet fitted count as
  // undrawable.
  long render_budget = 400000;
  // Body pixels that the picture beside them would touch when the strip
  // next to theirs stands off by a step of the wave (a one-pixel gap in
  // the outline) become outline, in every glyph.
  bool close_strip_gaps = true;
};

struct FontStripResult {
  std::vector<uint8_t> bmp;  // the whole BMP file
  std::vector<int> missing;  // codes the face has no glyph for: blank cells
  // Codes whose counters or separate pieces could not all be kept open
  // in 20 pixels; they are drawn all the same, as the face allows.
  std::vector<int> reshaped;
  // Codes the face claims a glyph for that cannot be drawn (a damaged
  // outline draws nothing or fails, or no size fits the cell): blank
  // cells as well, told apart from the missing ones.
  std::vector<int> undrawable;
  long renders = 0;  // tries the fitting took (renderings and thresholds)
};

// False with `err` set when the face cannot be opened or sized, or a glyph
// cannot be drawn into its cell.
bool render_font_strip(const std::string& font_path, const FontStripOptions& opt,
                       FontStripResult& result, std::string& err);
// The same from the font file's bytes; `name` is the file's, for messages.
bool render_font_strip_data(const std::vector<uint8_t>& font_bytes, const std::string& name,
                            const FontStripOptions& opt, FontStripResult& result, std::string& err);

// The pixels of a strip BMP as render_font_strip writes it, 1180 x 20 row
// by row: 0 nothing, 1 body, 2 outline. False when the file is not such a strip.
bool decode_strip(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& index);

// Body pixels of a strip BMP as render_font_strip writes it that the
// picture would touch directly, beside them, when the scroller sets the
// neighbouring 2-pixel strip a step of its wave higher or lower (gaps in the
// outline; close_strip_gaps mends them). `codes` gets the codes that have
// any. -1 when the file is not such a strip.
int count_strip_edge_gaps(const std::vector<uint8_t>& bmp, std::vector<int>* codes);

// Body pixels of such a strip that the picture would touch corner to corner
// only, diagonally across a strip's edge on a step of the wave (the outline
// one pixel thick at a diagonal) that close_strip_gaps turns to outline.
// It leaves a bar's one row of body, a pixel with body on both sides
// (outline would cut a red slit there; once a neighbour has turned, it is
// no longer one) and the dots of punctuation: `kept` gets how many of those
// meet the picture so. -1 when the file is not such a strip.
int count_strip_corner_contacts(const std::vector<uint8_t>& bmp, std::vector<int>* codes,
                                int* kept);
