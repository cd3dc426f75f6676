// The display's layouts: the handheld's screen, and one row for each state
// the TV probe can report. Everything that names a TV state or its sizes
// reads this table: the display code, the browser's canvas and its page
// address, the capture tool's --tv, the build's INTRO_DESKTOP_TV, and (by a
// test that compares them) the virtual handheld's scripts. Without SDL, so
// that the generators take the screen's size from here; the build reads the
// rows' names from this file too, so keep one row a line.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

enum class TvOutMode { Off, On240, On288, OnOther };

struct TvLayout {
  TvOutMode mode;
  const char* name;  // as the build options, the page address and --tv spell it
  int width;         // the display's size
  int height;
  uint8_t start_x;  // where the picture starts on it
  uint8_t start_y;
  uint8_t x_max;  // how far the pad can move it
  uint8_t y_max;
  bool tv_out;        // false: the handheld screen's layout, the pad inert
  uint16_t tv_lines;  // the line count the controller reports for it; 0: none of its own
};

// In TvOutMode's order; a state the controller reports with a line count no
// row has is OnOther.
constexpr TvLayout TV_LAYOUTS[] = {
    {TvOutMode::Off, "Off", SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, 0, 0, false, 0},
    {TvOutMode::On240, "On240", 360, 240, 7, 0, 40, 48, true, 240},
    {TvOutMode::On288, "On288", 360, 288, 7, 17, 40, 48, true, 288},
    {TvOutMode::OnOther, "OnOther", SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, 0, 0, false, 0},
};
constexpr int TV_LAYOUT_COUNT = sizeof TV_LAYOUTS / sizeof TV_LAYOUTS[0];

constexpr const TvLayout& tv_layout(TvOutMode mode) { return TV_LAYOUTS[static_cast<int>(mode)]; }

namespace tv_layouts_detail {

constexpr bool in_mode_order() {
  for (int i = 0; i < TV_LAYOUT_COUNT; ++i)
    if (static_cast<int>(TV_LAYOUTS[i].mode) != i) return false;
  return true;
}

constexpr bool picture_fits() {
  for (const TvLayout& l : TV_LAYOUTS)
    if (l.width < SCREEN_WIDTH || l.height < SCREEN_HEIGHT || l.start_x > l.x_max ||
        l.start_y > l.y_max || l.width - SCREEN_WIDTH < l.x_max ||
        (!l.tv_out && (l.x_max != 0 || l.y_max != 0)))
      return false;
  return true;
}

constexpr int largest_display_pixels() {
  int most = 0;
  for (const TvLayout& l : TV_LAYOUTS) most = l.width * l.height > most ? l.width * l.height : most;
  return most;
}

}  // namespace tv_layouts_detail

static_assert(tv_layouts_detail::in_mode_order(), "one row for each TvOutMode, in its order");
static_assert(tv_layouts_detail::picture_fits(),
              "each layout holds the picture at its start and as far across as the pad moves it");

// The largest display of any layout, in pixels: what a canvas must hold.
constexpr int LARGEST_DISPLAY_PIXELS = tv_layouts_detail::largest_display_pixels();
