// The option string of the frame-paced sound drivers: the OSS driver's
// "buffer=N,count=M" (count fragments of 2^N bytes kept queued), plus
// "server=..." and "sink=..." where there is a sound server to name.
#pragma once

#include <cstdint>

struct DriverOptions {
  int fragment_log2 = 12;  // 7..17, as OSS allows
  int fragment_count = 2;  // 2..255
  char server[256] = "";   // empty: the usual one
  char sink[256] = "";     // empty: the server's default
};

// Each value that is missing, out of range or not a plain decimal number
// keeps its default; the first mention of an option counts; unknown options
// are ignored. Null gives the defaults.
DriverOptions parse_driver_options(const char* options);

// Bytes to keep queued, and to hand over at a time.
uint32_t driver_queue_length(const DriverOptions& options);
uint32_t driver_request_size(const DriverOptions& options);
