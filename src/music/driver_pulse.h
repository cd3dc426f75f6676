// The desktop's sound output: a module-player driver that plays through a
// PulseAudio server and does all of its mixing and writing on the caller's
// thread, inside MikMod_Update, without ever waiting for the server.
#pragma once

#include <cstdint>

#include <mikmod.h>

// Registered after OSS and before the silent driver; alias "pulseframe".
extern MDRIVER drv_pulseframe;

// The driver's options, read from the same "buffer=N,count=M" string as the
// OSS driver's: the server keeps count fragments of 2^N bytes queued and asks
// for more a fragment at a time. Also "server=..." and "sink=..." (empty: the
// library's default server, the server's default sink).
struct PulseOptions {
  int fragment_log2 = 12;  // 7..17, as OSS allows
  int fragment_count = 2;  // 2..255
  char server[256] = "";
  char sink[256] = "";
};

// Parses an option string; each value that is missing, out of range or not a
// plain decimal number keeps its default, unknown options are ignored.
PulseOptions parse_pulse_options(const char* options);

// Bytes the server is asked to keep queued, and to request at a time.
uint32_t pulse_target_length(const PulseOptions& options);
uint32_t pulse_request_size(const PulseOptions& options);

// What the driver is doing, for diagnostics and the tests.
struct PulseStatus {
  bool streaming = false;   // initialised and connected
  bool failed = false;      // the server went away after start-up: silent now
  uint64_t bytes_written = 0;  // handed to the server since initialisation
  uint32_t underflows = 0;     // times the server ran dry
  uint32_t target_length = 0;  // as granted by the server
  uint32_t request_size = 0;
  uint32_t prebuffer = 0;
};

PulseStatus pulse_driver_status();
