// Message bytes outside the font, drawn by a scroller built with a signed or
// an unsigned char (this program is built both ways, with bounds checks): the
// frame is the one that unsigned character codes give, on every machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/intro.h"
#include "support/intro_fixture.h"

namespace {

std::vector<uint16_t> surface_pixels(SDL_Surface* surface) {
  std::vector<uint16_t> pixels(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = pixel_at(surface, x, y);
  return pixels;
}

// Column 1 of frame 0 covers x 20..39 in ten strips with the phases 10..19;
// trunc(128 cos) is 124 123 122 121 120 119 118 117 115 114 there, so the
// strips' tops (half of it, plus 110) are:
const int COLUMN_1_TOPS[10] = {172, 171, 171, 170, 170, 169, 169, 168, 167, 167};

}  // namespace

class CharacterCodes : public PreparedIntro {
 protected:
  // Frame 0 of a message of spaces whose second character is `code`.
  std::vector<uint16_t> first_frame_with(unsigned char code) {
    std::memset(message_, ' ', sizeof message_);
    message_[1] = code;
    assets_ = EMBEDDED_ASSETS;
    assets_.message = EmbeddedBlob{message_, sizeof message_};
    s.assets = &assets_;
    s.scroller = ScrollerState{0, 0, 0};
    draw_frame(s);
    return surface_pixels(s.back_buffer);
  }

  unsigned char message_[MESSAGE_LENGTH];
  EmbeddedAssets assets_{};
};

TEST_F(CharacterCodes, CodesOutsideTheFontDrawAsUnsignedCodes) {
  // 91..254 lie beyond the strip's right edge (cell x 20 * (code - 32) >=
  // 1180): the font blit is clipped away and the strips show the dimmed
  // picture, black in it being transparent. 0..31 and 255 read cell 0, the
  // space: the frame is the bare picture. Read as a signed char, 128..255
  // would index the cell table before its start.
  const std::vector<uint16_t> bare = surface_pixels(s.background);
  std::vector<uint16_t> block = bare;
  for (int strip = 0; strip < 10; ++strip) {
    for (int x = 20 + 2 * strip; x < 22 + 2 * strip; ++x) {
      for (int y = COLUMN_1_TOPS[strip]; y < COLUMN_1_TOPS[strip] + 20; ++y) {
        const uint16_t dim = pixel_at(s.dimmed_background, x, y);
        if (dim != 0) block[y * 320 + x] = dim;
      }
    }
  }
  ASSERT_NE(block, bare);

  for (int code = 0; code < 256; ++code) {
    if (code >= 32 && code <= 90) continue;  // in the font
    const bool beyond_the_strip = code >= 91 && code <= 254;
    const std::vector<uint16_t>& want = beyond_the_strip ? block : bare;
    const std::vector<uint16_t> got = first_frame_with(static_cast<unsigned char>(code));
    for (int i = 0; i < 320 * 240; ++i) {
      ASSERT_EQ(got[i], want[i]) << "code " << code << " ("
                                 << (beyond_the_strip ? "dimmed block" : "bare picture")
                                 << " expected) at " << i % 320 << "," << i / 320;
    }
  }
}

TEST_F(CharacterCodes, TheLastCellOfTheFontIsStillDrawn) {
  // 'Z' (90) is the strip's last cell, right before the edge where 91 begins:
  // its outline is drawn in red, unlike anything beyond the edge.
  const std::vector<uint16_t> z = first_frame_with('Z');
  const std::vector<uint16_t> beyond = first_frame_with(91);
  int reds = 0;
  for (int i = 0; i < 320 * 240; ++i) reds += z[i] == 0xF800 && beyond[i] != 0xF800;
  EXPECT_GT(reds, 20);
}
