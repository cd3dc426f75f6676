// The browser's TV probe: the layout comes from the page's address (?tv=
// and a name of TV_LAYOUTS, which the build writes into the page), since
// the program takes no options.
#include "display/tv_probe.h"
#include "web/page.h"

TvOutMode probe_tv_out() {
  const int mode = intro_page_tv_mode();
  return mode > 0 && mode < TV_LAYOUT_COUNT ? TV_LAYOUTS[mode].mode : TvOutMode::Off;
}
