// The browser's sound output: a module-player driver that mixes on the
// intro's thread, inside MikMod_Update, only what the page's sound queue has
// room for, and never waits for it.
#pragma once

#include <mikmod.h>

// Registered before the silent driver; alias "webaudio".
extern MDRIVER drv_webaudio;

// The queue the driver keeps filled, in bytes: `count` fragments of 2^`buffer`
// bytes from an OSS option string ("buffer=12,count=2": 8192 bytes, about
// 93 ms of 16-bit stereo at 22100 Hz). Missing or unusable values keep those.
int webaudio_queue_bytes(const char* oss_options);
