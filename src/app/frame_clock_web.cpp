// The browser's frame clock: the page's high-resolution clock as a
// wall-clock reading, for the pacer in place of gettimeofday.
#include "app/frame_clock_web.h"

#include "web/page.h"

ClockTime read_browser_clock() {
  const auto us = static_cast<uint64_t>(intro_page_clock_ms() * 1000.0);
  return ClockTime{static_cast<uint32_t>(us / 1000000u), static_cast<uint32_t>(us % 1000000u)};
}
