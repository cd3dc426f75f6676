// The wave scroller: its tables, its motion, and the frames it draws,
// checked against a pixel-by-pixel model of the band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/intro.h"
#include "fx/scroller.h"
#include "support/intro_fixture.h"

TEST(CosTable, ListedEntriesAndSymmetries) {
  const int first[65] = {127, 127, 127, 127, 127, 127, 126, 126, 125, 124, 124, 123, 122,
                         121, 120, 119, 118, 117, 115, 114, 112, 111, 109, 108, 106, 104,
                         102, 100, 98,  96,  94,  92,  90,  88,  85,  83,  81,  78,  76,
                         73,  71,  68,  65,  63,  60,  57,  54,  51,  48,  46,  43,  40,
                         37,  34,  31,  28,  24,  21,  18,  15,  12,  9,   6,   3,   0};
  for (int i = 0; i <= 64; ++i) EXPECT_EQ(COS_TABLE[i], first[i]) << i;
  for (int i = 0; i <= 128; ++i) EXPECT_EQ(COS_TABLE[128 - i], -COS_TABLE[i]) << i;
  for (int i = 1; i < 256; ++i) EXPECT_EQ(COS_TABLE[256 - i], COS_TABLE[i]) << i;
  EXPECT_EQ(COS_TABLE[128], -127);
}

TEST(GlyphTable, CellsForPrintableCodesAndZeroOutside) {
  int glyph_x[256];
  build_glyph_x(glyph_x);
  for (int c = 0; c < 256; ++c) {
    const int want = (c >= 32 && c <= 254) ? 20 * (c - 32) : 0;
    EXPECT_EQ(glyph_x[c], want) << c;
  }
}

TEST(ScrollerMotion, PositionPhaseAndCharacterAfterSomeFrames) {
  struct Case {
    long frames;
    int scroll_x, phase_base, text_pos;
  };
  const Case cases[] = {
      {1, -1, 1, 0},
      {19, -19, 19, 0},
      {20, 0, 30, 1},  // the character step adds 11 to the phase in that frame
      {21, -1, 31, 1},
      {40, 0, 60, 2},
      {823L * 20 - 1, -19, (823 * 30 - 11) % 256, 822},
      {823L * 20, 0, (823 * 30) % 256, 0},  // the message starts again
      {2 * 823L * 20, 0, (2 * 823 * 30) % 256, 0},
  };
  for (const Case& c : cases) {
    ScrollerState sc{0, 0, 0};
    for (long f = 0; f < c.frames; ++f) advance_scroller(sc);
    EXPECT_EQ(sc.scroll_x, c.scroll_x) << c.frames << " frames";
    EXPECT_EQ(sc.phase_base, c.phase_base) << c.frames << " frames";
    EXPECT_EQ(sc.text_pos, c.text_pos) << c.frames << " frames";
  }
}

namespace {

// What the band should look like, worked out pixel by pixel: the slice is
// modelled as it persists between strips, source columns that fall outside a
// surface leave it as it was, magenta in the font and black in the slice are
// transparent.
class BandModel {
 public:
  explicit BandModel(const IntroState& s) : s_(s) {}

  void draw(const ScrollerState& sc, std::vector<uint16_t>& frame) {
    const unsigned char* message = s_.assets->message.bytes;
    int x0 = sc.scroll_x, phase = sc.phase_base, t = sc.text_pos;
    for (int column = 0; column < 18; ++column) {
      int p = phase;
      const int c = message[t];
      const int g = (c >= 32 && c <= 254) ? 20 * (c - 32) : 0;
      for (int k = 0; k < 20; k += 2) {
        const int y = static_cast<int>(std::floor(COS_TABLE[p] / 2.0)) + 110;
        const int x = x0 + k;
        for (int i = 0; i < 2; ++i) {
          for (int j = 0; j < 20; ++j) {
            uint16_t& cell = slice_[j][i];
            if (x + i >= 0 && x + i < 320) cell = pixel_at(s_.dimmed_background, x + i, y + j);
            if (g + k + i < 1180) {
              const uint16_t f = pixel_at(s_.font, g + k + i, j);
              if (f != 0xF81F) cell = f;
            }
          }
        }
        for (int i = 0; i < 2; ++i) {
          for (int j = 0; j < 20; ++j) {
            if (x + i >= 0 && x + i < 320 && slice_[j][i] != 0)
              frame[(y + j) * 320 + x + i] = slice_[j][i];
          }
        }
        p = (p + 1) % 256;
      }
      t = (t + 1) % 823;
      phase = (phase + 10) % 256;
      x0 += 20;
    }
  }

 private:
  const IntroState& s_;
  uint16_t slice_[20][2] = {};
};

std::vector<uint16_t> surface_pixels(SDL_Surface* surface) {
  std::vector<uint16_t> pixels(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = pixel_at(surface, x, y);
  return pixels;
}

}  // namespace

class ScrollerFrames : public PreparedIntro {
 protected:
  // Draws frames [first, last) as the frame loop does, after moving the band
  // on to `first` without drawing; compares each with the model.
  void expect_frames_match_model(long first, long last) {
    BandModel model(s);
    const std::vector<uint16_t> bright = surface_pixels(s.background);
    const std::vector<uint16_t> dimmed = surface_pixels(s.dimmed_background);
    for (long f = 0; f < first; ++f) advance_scroller(s.scroller);
    // The model's slice starts empty; run one unchecked frame so both agree.
    if (first > 0) {
      std::vector<uint16_t> scratch = bright;
      model.draw(s.scroller, scratch);
      draw_frame(s);
      ++first;
    }
    for (long f = first; f < last; ++f) {
      std::vector<uint16_t> want = bright;
      model.draw(s.scroller, want);
      draw_frame(s);
      const std::vector<uint16_t> got = surface_pixels(s.back_buffer);
      for (int i = 0; i < 320 * 240; ++i) {
        const int x = i % 320, y = i / 320;
        ASSERT_EQ(got[i], want[i]) << "frame " << f << " at " << x << "," << y;
        const bool allowed = got[i] == bright[i] || got[i] == dimmed[i] || got[i] == 0xF800;
        ASSERT_TRUE(allowed) << "frame " << f << " at " << x << "," << y;
        if (y < 46 || y > 211) {
          ASSERT_EQ(got[i], bright[i]) << "frame " << f << " at " << x << "," << y;
        }
      }
    }
  }

  void use_message(const char* text) {
    std::memset(message_, ' ', sizeof message_);
    std::memcpy(message_, text, std::strlen(text));
    custom_ = EMBEDDED_ASSETS;
    custom_.message = EmbeddedBlob{message_, sizeof message_};
    s.assets = &custom_;
  }

  unsigned char message_[823];
  EmbeddedAssets custom_{};
};

TEST_F(ScrollerFrames, FirstFrameIsTheBarePicture) {
  draw_frame(s);
  EXPECT_EQ(surface_pixels(s.back_buffer), surface_pixels(s.background));
}

TEST_F(ScrollerFrames, FramesMatchTheModelOverTheFirstSeconds) {
  expect_frames_match_model(0, 400);
}

TEST_F(ScrollerFrames, FramesMatchTheModelAroundTheMessageWrap) {
  expect_frames_match_model(823L * 20 - 400, 823L * 20 + 100);
}

TEST_F(ScrollerFrames, AKnownGlyphStandsOnTheWaveAtItsHeight) {
  use_message("A");
  // Frame 0: column 0 at x 0..19, phases 0..9: the strips' tops are at 173
  // (phases 0..7) and 172 (phases 8, 9).
  draw_frame(s);
  const int cell = 20 * ('A' - 32);
  int reds = 0;
  for (int k = 0; k < 20; k += 2) {
    const int top = k < 16 ? 173 : 172;
    for (int i = 0; i < 2; ++i) {
      for (int y = 0; y < 240; ++y) {
        const int row = y - top;
        const uint16_t f = (row >= 0 && row < 20) ? pixel_at(s.font, cell + k + i, row) : 0;
        const uint16_t got = pixel_at(s.back_buffer, k + i, y);
        if (f == 0xF800) {
          EXPECT_EQ(got, 0xF800) << "outline at " << k + i << "," << y;
          ++reds;
        } else if (f == 0xF81F) {
          EXPECT_EQ(got, pixel_at(s.dimmed_background, k + i, y))
              << "body at " << k + i << "," << y;
        } else {
          EXPECT_EQ(got, pixel_at(s.background, k + i, y)) << "around at " << k + i << "," << y;
        }
      }
    }
  }
  EXPECT_GT(reds, 30);
}

TEST_F(ScrollerFrames, CodesOutsideTheFontAreReadAsUnsigned) {
  // 200 lies beyond the strip (read as unsigned: cell x 3360 > 1180), so its
  // strips show the dimmed picture without an outline; read as a signed char
  // it would index before the table. 10 reads the space cell: nothing shows.
  struct Case {
    unsigned char code;
    bool shows_dimmed_block;
  };
  for (const Case& c : {Case{200, true}, Case{255, false}, Case{10, false}, Case{128, true}}) {
    s.scroller = ScrollerState{0, 0, 0};
    char text[2] = {static_cast<char>(c.code), 0};
    use_message(text);
    draw_frame(s);
    for (int k = 0; k < 20; k += 2) {
      const int top = k < 16 ? 173 : 172;
      for (int i = 0; i < 2; ++i) {
        for (int row = 0; row < 20; ++row) {
          const uint16_t dim = pixel_at(s.dimmed_background, k + i, top + row);
          const uint16_t want =
              c.shows_dimmed_block && dim != 0 ? dim : pixel_at(s.background, k + i, top + row);
          ASSERT_EQ(pixel_at(s.back_buffer, k + i, top + row), want)
              << "code " << int(c.code) << " at " << k + i << "," << top + row;
        }
      }
    }
  }
}
