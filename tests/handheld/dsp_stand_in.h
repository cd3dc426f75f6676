// A stand-in for the handheld's OSS sound device, for runs under qemu-user
// where none exists: the program's open, ioctl, write and close are wrapped
// at link time (--wrap), and "/dev/dsp" (or "/dev/sound/dsp", "/dev/dsp0")
// becomes a file that receives what the library writes. The device has two
// 4,096-byte fragments and plays 22,100 stereo 16-bit samples a second of a
// 200 MHz clock; SNDCTL_DSP_GETOSPACE answers from how much it has played by
// then, so the library mixes what the handheld's device would ask for.
//
// Its clock is the frame's tick (frame x 3,333,333 cycles) until
// dsp_stand_in_follow names the file the cycle model keeps its time in; from
// then on it is the model's time, counted from that frame's tick.
#pragma once

#include <cstdint>

struct DspStandInStats {
  uint64_t written;         // bytes the library wrote
  long getospace;           // SNDCTL_DSP_GETOSPACE calls
  long underruns;           // times the device ran dry
  long overfull;            // writes beyond the free space (a device would block)
  long double_frames;       // frames that wrote two fragments or more
  bool handheld_fragments;  // SNDCTL_DSP_SETFRAGMENT asked for 2 x 4,096 bytes
};

// The device writes what it receives into out_path.
void dsp_stand_in_start(const char* out_path);
// The frame whose tick has come (the pacer's wait is over).
void dsp_stand_in_frame(long frame);
// From now on the time is the model's, read from clock_path.
bool dsp_stand_in_follow(const char* clock_path);
DspStandInStats dsp_stand_in_stats();
