// The in-memory output driver: libmikmod's own software mixer (VC_*), each
// update's chunk mixed into a buffer of the driver's and handed on to the
// caller's function instead of a sound device.
#include "music/driver_memory.h"

namespace {

constexpr long BYTES_PER_FRAME = 4;  // 16-bit stereo

struct Output {
  long frames = 2048;
  MemoryChunkSink sink = nullptr;
  void* context = nullptr;
};
Output output;

int16_t chunk[MEMORY_CHUNK_MAX_FRAMES * 2];

void memory_command_line(const CHAR*) {}
BOOL memory_is_present() { return 1; }

int memory_init() {
  // The chunk is handed on as 16-bit stereo frames, whatever was asked.
  if (!(md_mode & DMODE_16BITS) || (md_mode & DMODE_FLOAT)) {
    MikMod_errno = MMERR_16BIT_ONLY;
    return 1;
  }
  if (!(md_mode & DMODE_STEREO)) {
    MikMod_errno = MMERR_STEREO_ONLY;
    return 1;
  }
  md_mode |= DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX;
  return VC_Init();
}

void memory_exit() { VC_Exit(); }

int memory_reset() {
  VC_Exit();
  return memory_init();
}

void memory_update() {
  const ULONG bytes =
      VC_WriteBytes(reinterpret_cast<SBYTE*>(chunk), ULONG(output.frames * BYTES_PER_FRAME));
  if (output.sink != nullptr) output.sink(chunk, long(bytes / BYTES_PER_FRAME), output.context);
}

}  // namespace

MDRIVER drv_memory = {
    nullptr,
    "Memory (in-process mixer)",
    "in-memory mixer v1.0",
    0,
    255,
    "memory",
    "",
    memory_command_line,
    memory_is_present,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    memory_init,
    memory_exit,
    memory_reset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    memory_update,
    nullptr,  // paused: nothing mixed, nothing handed on
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};

void select_memory_driver() {
  static bool registered = false;
  if (!registered) {
    MikMod_RegisterDriver(&drv_memory);
    registered = true;
  }
  md_device = static_cast<UWORD>(MikMod_DriverFromAlias("memory"));
}

bool set_memory_output(long frames, MemoryChunkSink sink, void* context) {
  if (frames < 1 || frames > MEMORY_CHUNK_MAX_FRAMES) return false;
  output = Output{frames, sink, context};
  return true;
}
