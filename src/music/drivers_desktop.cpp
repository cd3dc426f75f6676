// Desktop: OSS where there is one, else the silent driver, which the library
// always finds present, so that a machine without sound still runs the intro.
// Neither the ALSA driver (it aborts the process without a sound card) nor
// the SDL driver (it is built against another SDL) is ever registered.
#include "music/drivers.h"

#include <mikmod.h>

void register_output_drivers(const char* oss_options) {
  drv_oss.CommandLine(oss_options);
  MikMod_RegisterDriver(&drv_oss);
  MikMod_RegisterDriver(&drv_nos);
}
