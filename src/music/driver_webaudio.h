// The browser's sound output: a module-player driver that mixes on the
// intro's thread, inside MikMod_Update, only what the page's sound queue has
// room for, and never waits for it.
#pragma once

#include <mikmod.h>

// Registered before the silent driver; alias "webaudio".
extern MDRIVER drv_webaudio;

// Its options: "buffer=N,count=M" as the OSS driver's, the queue it keeps
// filled being count fragments of 2^N bytes ("buffer=12,count=2": 8192 bytes,
// about 93 ms of 16-bit stereo at 22100 Hz; music/driver_options.h).
