// Handheld: the OSS sound device is the only output.
#include "music/drivers.h"

#include <mikmod.h>

void register_output_drivers(const char* oss_options) {
  drv_oss.CommandLine(oss_options);
  MikMod_RegisterDriver(&drv_oss);
}
