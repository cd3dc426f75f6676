// The measure gen_font refuses a strip by: body pixels that a step of the
// wave between two 2-pixel strips would leave beside the bright picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_file.h"
#include "font_strip.h"

namespace {

// A strip whose cell for `code` holds `rows` ('#' body, 'o' outline, '.'
// nothing) from column `left` and row `top`; every other cell is empty.
std::vector<uint8_t> strip_with(char code, int left, int top,
                                const std::vector<std::string>& rows) {
  std::vector<uint8_t> index(1180 * 20, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      index[(top + y) * 1180 + 20 * (code - 32) + left + x] = c == '#' ? 1 : (c == 'o' ? 2 : 0);
    }
  std::vector<BmpColour> palette(16, BmpColour{0, 0, 0});
  palette[1] = BmpColour{255, 0, 255};
  palette[2] = BmpColour{255, 0, 0};
  return encode_palette_bmp(1180, 20, 4, palette, index);
}

}  // namespace

TEST(StripEdgeGaps, CountsBodyPixelsTheWaveCanLeaveBesideThePicture) {
  struct Case {
    const char* name;
    int left;
    std::vector<std::string> rows;
    int gaps;
  };
  const Case cases[] = {
      // One row of outline over and under a dot: a neighbouring strip two
      // rows off shows the picture beside every pixel of its top and bottom rows.
      {"thin outline", 7, {"oooooo", "o####o", "o####o", "o####o", "o####o", "oooooo"}, 8},
      // The top and bottom rows given to the outline: nothing shows through.
      {"doubled outline", 7, {"oooooo", "oooooo", "o####o", "o####o", "oooooo", "oooooo"}, 0},
      // A strip that ends in the body's own column: its neighbour is another
      // cell, which may be a space.
      {"body at the cell's edge", 0, {"oo", "#o", "#o", "#o", "oo"}, 3},
      {"outline alone", 3, {"ooo", "ooo"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    EXPECT_EQ(count_strip_edge_gaps(strip_with('A', c.left, 6, c.rows), &codes), c.gaps) << c.name;
    EXPECT_EQ(codes, c.gaps > 0 ? std::vector<int>{'A'} : std::vector<int>{}) << c.name;
  }
}

TEST(StripCornerContacts, CountsBodyPixelsTheWaveCanLeaveCornerToCornerWithThePicture) {
  struct Case {
    const char* name;
    char code;
    std::vector<std::string> rows;
    int contacts, kept;
  };
  const Case cases[] = {
      // Two rows of outline over and under: a strip two rows off leaves the
      // picture diagonally beside the first and last rows of body. Their
      // ends turn first; the pixels between stay until then, or outline
      // would cut a slit into the body.
      {"doubled outline",
       'A',
       {"oooooo", "oooooo", "o####o", "o####o", "o####o", "o####o", "oooooo", "oooooo"},
       4,
       4},
      // A third row over and under: nothing meets the picture.
      {"tripled outline",
       'A',
       {"oooooo", "oooooo", "oooooo", "o####o", "o####o", "oooooo", "oooooo", "oooooo"},
       0,
       0},
      // A bar with one row of body keeps it: outline there would leave none.
      {"a bar's one row", 'A', {"oooooo", "oooooo", "o####o", "oooooo", "oooooo"}, 0, 4},
      // The dots of punctuation keep their body.
      {"a full stop", '.', {"oooooo", "oooooo", "o####o", "o####o", "oooooo", "oooooo"}, 0, 8},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    int kept = -1;
    EXPECT_EQ(count_strip_corner_contacts(strip_with(c.code, 7, 6, c.rows), &codes, &kept),
              c.contacts)
        << c.name;
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(codes, c.contacts > 0 ? std::vector<int>{c.code} : std::vector<int>{}) << c.name;
  }
}

TEST(StripEdgeGaps, RefusesWhatIsNotAStrip) {
  std::vector<uint8_t> bmp = strip_with('A', 0, 0, {});
  EXPECT_EQ(count_strip_edge_gaps(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 40), nullptr),
            -1);
  bmp[18] = 100;  // another width
  EXPECT_EQ(count_strip_edge_gaps(bmp, nullptr), -1);
  EXPECT_EQ(count_strip_corner_contacts(bmp, nullptr, nullptr), -1);
}
