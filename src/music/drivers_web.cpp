// Browser: the page's Web Audio output, else the silent driver (a browser
// without Web Audio, or one whose output does not run at the mixing rate).
#include "music/drivers.h"

#include <mikmod.h>

#include "music/driver_webaudio.h"

void register_output_drivers(const char* oss_options) {
  drv_webaudio.CommandLine(oss_options);
  MikMod_RegisterDriver(&drv_webaudio);
  MikMod_RegisterDriver(&drv_nos);
}
