// The in-memory output driver: libmikmod's software mixer with no sound
// device behind it. Each MikMod_Update mixes one chunk of the size the caller
// set and hands it to the caller's function, for the programs that measure,
// record or encode the module's sound instead of playing it.
#pragma once

#include <mikmod.h>

#include <cstdint>

// Alias "memory". Mixes 16-bit stereo only: MikMod_Init fails with
// MMERR_16BIT_ONLY or MMERR_STEREO_ONLY for another md_mode. Everything is
// mixed in software (it adds DMODE_SOFT_MUSIC and DMODE_SOFT_SNDFX, as
// libmikmod's disk writers do). While the player is paused it mixes nothing.
extern MDRIVER drv_memory;

// The largest chunk, in stereo sample frames.
constexpr long MEMORY_CHUNK_MAX_FRAMES = 8192;

// Called once for each update with the chunk it mixed: `frames` stereo
// sample frames, interleaved left, right, valid until the next update.
using MemoryChunkSink = void (*)(const int16_t* samples, long frames, void* context);

// Registers the driver with libmikmod (once in the process: libmikmod keeps
// the list for good) and selects it for the next MikMod_Init, whatever else
// is registered.
void select_memory_driver();

// From the next update on, each one mixes `frames` (1 to
// MEMORY_CHUNK_MAX_FRAMES) and hands them to `sink` with `context`; with no
// sink the chunk is mixed and dropped (so it is before the first call, in
// chunks of 2048). False, changing nothing, for a size out of range.
bool set_memory_output(long frames, MemoryChunkSink sink, void* context);
