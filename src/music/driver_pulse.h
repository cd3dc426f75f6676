// The desktop's sound output: a module-player driver that plays through a
// PulseAudio server and does all of its mixing and writing on the caller's
// thread, inside MikMod_Update, without ever waiting for the server.
#pragma once

#include <cstdint>

#include <mikmod.h>

// Registered after OSS and before the silent driver; alias "pulseframe".
extern MDRIVER drv_pulseframe;

// Its options: "buffer=N,count=M" as the OSS driver's (count fragments of
// 2^N bytes queued at the server, asked for a fragment at a time), also
// "server=..." and "sink=..." (music/driver_options.h).

// What the driver is doing, for diagnostics and the tests.
struct PulseStatus {
  bool streaming = false;      // initialised and connected
  bool failed = false;         // the server went away after start-up: silent now
  uint64_t bytes_written = 0;  // handed to the server since initialisation
  uint32_t underflows = 0;     // times the server ran dry
  uint32_t target_length = 0;  // as granted by the server
  uint32_t request_size = 0;
  uint32_t prebuffer = 0;
};

PulseStatus pulse_driver_status();
