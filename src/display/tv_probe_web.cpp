// The browser's TV probe: the layout comes from the page's address
// (?tv=Off, On240, On288 or OnOther), since the program takes no options.
#include "display/tv_probe.h"
#include "web/page.h"

TvOutMode probe_tv_out() {
  switch (intro_page_tv_mode()) {
    case 1:
      return TvOutMode::On240;
    case 2:
      return TvOutMode::On288;
    case 3:
      return TvOutMode::OnOther;
    default:
      return TvOutMode::Off;
  }
}
