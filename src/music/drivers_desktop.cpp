// Desktop: OSS where there is one, else PulseAudio through our own frame-paced
// driver, else the silent driver, which the library always finds present, so
// that a machine without sound still runs the intro. Both sound drivers get
// the same fragment options. Neither the ALSA driver (it aborts the process
// without a sound card) nor the SDL driver (it is built against another SDL)
// is ever registered, nor the library's own PulseAudio driver (it mixes and
// writes far more than a frame's worth per update, and waits for the server).
#include "music/drivers.h"

#include <mikmod.h>

#include "music/driver_pulse.h"

void register_output_drivers(const char* oss_options) {
  drv_oss.CommandLine(oss_options);
  MikMod_RegisterDriver(&drv_oss);
  drv_pulseframe.CommandLine(oss_options);
  MikMod_RegisterDriver(&drv_pulseframe);
  MikMod_RegisterDriver(&drv_nos);
}
