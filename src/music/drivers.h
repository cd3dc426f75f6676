// Output drivers for the module player: platform code.
#pragma once

// Registers the output drivers in the order the library should try them;
// `oss_options` go to the OSS driver's own option parser.
void register_output_drivers(const char* oss_options);
