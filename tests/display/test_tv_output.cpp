// TV output: register decoding, the layouts, and moving the picture on a TV.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "support/intro_fixture.h"

TEST(TvRegisters, DecodeControlBitAndLineCount) {
  struct Case {
    uint16_t control, lines;
    TvOutMode expected;
  };
  const Case cases[] = {
      {0x0000, 287, TvOutMode::Off},        {0xFEFF, 287, TvOutMode::Off},
      {0x0100, 287, TvOutMode::On288},      {0x0100, 239, TvOutMode::On240},
      {0xFFFF, 239, TvOutMode::On240},      {0x0100, 288, TvOutMode::OnOther},
      {0x0100, 240, TvOutMode::OnOther},    {0x0100, 0, TvOutMode::OnOther},
      {0x0100, 0xFFFF, TvOutMode::OnOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_tv_registers(c.control, c.lines), c.expected)
        << "control " << c.control << " lines " << c.lines;
  }
}

TEST(TvRegisters, ReadsBothRegistersAtTheirOffsetsInTheWindow) {
  std::vector<uint16_t> window(0x10000 / 2, 0);
  EXPECT_EQ(read_tv_registers(window.data()), TvOutMode::Off);
  window[0x2800 / 2] = 0x0100;
  window[0x2818 / 2] = 287;
  EXPECT_EQ(read_tv_registers(window.data()), TvOutMode::On288);
  window[0x2818 / 2] = 239;
  EXPECT_EQ(read_tv_registers(window.data()), TvOutMode::On240);
  // A neighbouring register holding a line count must not be taken for it.
  window[0x2818 / 2] = 100;
  window[0x2816 / 2] = 287;
  EXPECT_EQ(read_tv_registers(window.data()), TvOutMode::OnOther);
}

TEST(TvLayout, ModeAndStartingOffsetPerProbeResult) {
  struct Case {
    TvOutMode mode;
    const char* name;
    int width, height, tv_x, tv_y, x_max, y_max;
    bool tv_out;
  };
  const Case cases[] = {
      {TvOutMode::Off, "Off", 320, 240, 0, 0, 0, 0, false},
      {TvOutMode::On288, "On288", 360, 288, 7, 17, 40, 48, true},
      // The same limits as on 288 lines: moved down, the picture's bottom is cut off.
      {TvOutMode::On240, "On240", 360, 240, 7, 0, 40, 48, true},
      // Unknown line count: the handheld screen's layout, so something is shown.
      {TvOutMode::OnOther, "OnOther", 320, 240, 0, 0, 0, 0, false},
  };
  EXPECT_EQ(TV_LAYOUT_COUNT, 4);
  for (const Case& c : cases) {
    const TvLayout& layout = display_layout(c.mode);
    EXPECT_EQ(layout.mode, c.mode);
    EXPECT_STREQ(layout.name, c.name);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.start_x, c.tv_x);
    EXPECT_EQ(layout.start_y, c.tv_y);
    EXPECT_EQ(layout.x_max, c.x_max);
    EXPECT_EQ(layout.y_max, c.y_max);
    EXPECT_EQ(layout.tv_out, c.tv_out);
  }
}

class TvOffset : public TvDisplay {};

TEST_F(TvOffset, EachDirectionStopsAtItsLimitAndEveryPressBlanks) {
  struct Case {
    TvDirection direction;
    uint8_t x, y;            // before
    uint8_t want_x, want_y;  // after
  };
  const Case cases[] = {
      {TvDirection::Up, 7, 17, 7, 16},      {TvDirection::Up, 7, 0, 7, 0},
      {TvDirection::Left, 7, 17, 6, 17},    {TvDirection::Left, 0, 17, 0, 17},
      {TvDirection::Down, 7, 47, 7, 48},    {TvDirection::Down, 7, 48, 7, 48},
      {TvDirection::Right, 39, 17, 40, 17}, {TvDirection::Right, 40, 17, 40, 17},
  };
  for (const Case& c : cases) {
    s.tv_out = true;
    s.tv_x = c.x;
    s.tv_y = c.y;
    fill_surface(tv, 0xFFFF);
    adjust_tv_offset(s, c.direction);
    EXPECT_EQ(s.tv_x, c.want_x) << "from " << int(c.x) << "," << int(c.y);
    EXPECT_EQ(s.tv_y, c.want_y) << "from " << int(c.x) << "," << int(c.y);
    EXPECT_TRUE(blanked()) << "from " << int(c.x) << "," << int(c.y);
  }
}

TEST_F(TvOffset, ThirtyOnePressesDownFromTheStartReachTheBottomLimit) {
  s.tv_out = true;
  s.tv_x = 7;
  s.tv_y = 17;
  for (int i = 0; i < 31; ++i) adjust_tv_offset(s, TvDirection::Down);
  EXPECT_EQ(s.tv_y, 48);
  fill_surface(tv, 0xFFFF);
  adjust_tv_offset(s, TvDirection::Down);
  EXPECT_EQ(s.tv_y, 48);
  EXPECT_TRUE(blanked());
}

TEST_F(TvOffset, HandheldScreenIgnoresThePadEntirely) {
  // The handheld screen's layout, as setup_display leaves it.
  s.tv_out = false;
  s.tv_x = 0;
  s.tv_y = 0;
  fill_surface(tv, 0xFFFF);
  for (TvDirection d :
       {TvDirection::Up, TvDirection::Left, TvDirection::Down, TvDirection::Right}) {
    adjust_tv_offset(s, d);
  }
  EXPECT_EQ(s.tv_x, 0);
  EXPECT_EQ(s.tv_y, 0);
  EXPECT_EQ(pixel_at(tv, 0, 0), 0xFFFF);
  EXPECT_EQ(pixel_at(tv, 359, 287), 0xFFFF);
}

TEST_F(TvOffset, FrameIsShownAtTheOffsetOnATvDisplay) {
  s.tv_out = true;
  s.tv_x = 7;
  s.tv_y = 17;
  s.back_buffer = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
  fill_surface(s.back_buffer, 0x07E0);
  fill_surface(tv, 0);
  show_back_buffer(s);
  EXPECT_EQ(pixel_at(tv, 6, 17), 0);
  EXPECT_EQ(pixel_at(tv, 7, 16), 0);
  EXPECT_EQ(pixel_at(tv, 7, 17), 0x07E0);
  EXPECT_EQ(pixel_at(tv, 326, 256), 0x07E0);
  EXPECT_EQ(pixel_at(tv, 327, 256), 0);
  EXPECT_EQ(pixel_at(tv, 326, 257), 0);
  SDL_FreeSurface(s.back_buffer);
}
