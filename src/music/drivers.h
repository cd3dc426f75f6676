// Output drivers for the module player: platform code (platform.h:
// register_output_drivers, in drivers_PLATFORM.cpp).
#pragma once

#include "platform.h"
