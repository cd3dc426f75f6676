// Desktop stand-in for the display controller: reports the TV state chosen
// when the program was built (INTRO_DESKTOP_TV), and never touches /dev/mem.
#include "display/tv_probe.h"

#ifndef INTRO_DESKTOP_TV
#define INTRO_DESKTOP_TV TvOutMode::Off
#endif

TvOutMode probe_tv_out() { return INTRO_DESKTOP_TV; }
