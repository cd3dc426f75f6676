// The stand-in OSS device (dsp_stand_in.h).
#include "dsp_stand_in.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_ioctl(int fd, long request, ...);
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_close(int fd);
int __wrap_open(const char* path, int flags, ...);
int __wrap_ioctl(int fd, long request, ...);
ssize_t __wrap_write(int fd, const void* bytes, size_t count);
int __wrap_close(int fd);
}

namespace {

constexpr uint64_t CORE_HZ = 200000000;
constexpr uint64_t FRAME_CYCLES = 3333333;
constexpr uint64_t RATE = 22100;
constexpr uint64_t SAMPLE_BYTES = 4;
constexpr int FRAGMENT_BYTES = 4096;
constexpr int FRAGMENTS = 2;

struct Device {
  const char* out_path = nullptr;
  int fd = -1;        // the file standing in for the device, while open
  int clock_fd = -1;  // the model's time, once followed
  uint64_t tick = 0;  // the frame clock, in cycles
  uint64_t follow_from = 0;
  uint64_t played = 0;  // bytes the device has played
  uint64_t last = 0;    // cycles when played was brought up to date
  uint64_t rest = 0;    // a sample's part not played yet, in cycles x RATE
  bool playing = false;
  int frame_writes = 0;  // writes since the frame's tick
  DspStandInStats stats{};
};

Device device;

uint64_t now_cycles() {
  if (device.clock_fd < 0) return device.tick;
  char text[32] = {};
  // lseek and read: the old ABI passes pread's 64-bit offset differently from
  // what qemu-user expects.
  if (lseek(device.clock_fd, 0, SEEK_SET) != 0 ||
      read(device.clock_fd, text, sizeof text - 1) <= 0) {
    return device.follow_from;
  }
  return device.follow_from + strtoull(text, nullptr, 10);
}

// Plays what the time since the last call allows; a device that runs dry stops
// until the next write.
void play() {
  const uint64_t now = now_cycles();
  if (!device.playing || now < device.last) {
    device.last = now;
    return;
  }
  const uint64_t part = device.rest + (now - device.last) * RATE;
  device.last = now;
  device.played += part / CORE_HZ * SAMPLE_BYTES;
  device.rest = part % CORE_HZ;
  if (device.played >= device.stats.written) {
    device.played = device.stats.written;
    device.playing = false;
    device.rest = 0;
    ++device.stats.underruns;
  }
}

int free_fragments() {
  const uint64_t queued = device.stats.written - device.played;
  const int in_use = static_cast<int>((queued + FRAGMENT_BYTES - 1) / FRAGMENT_BYTES);
  return in_use >= FRAGMENTS ? 0 : FRAGMENTS - in_use;
}

bool is_device(const char* path) {
  return std::strcmp(path, "/dev/dsp") == 0 || std::strcmp(path, "/dev/dsp0") == 0 ||
         std::strcmp(path, "/dev/sound/dsp") == 0;
}

int answer(long request, void* arg) {
  int* value = static_cast<int*>(arg);
  switch (static_cast<unsigned long>(request)) {
    case SNDCTL_DSP_SETFRAGMENT:
      device.stats.handheld_fragments = *value == (FRAGMENTS << 16 | 12);
      return 0;
    case SNDCTL_DSP_GETFMTS:
      *value = AFMT_S16_LE | AFMT_U8;
      return 0;
    case SNDCTL_DSP_SETFMT:
      if (*value != AFMT_S16_LE) *value = AFMT_U8;
      return 0;
    case SNDCTL_DSP_CHANNELS:
      if (*value != 1) *value = 2;
      return 0;
    case SNDCTL_DSP_STEREO:
      *value = *value ? 1 : 0;
      return 0;
    case SNDCTL_DSP_SPEED:
      return 0;  // the handheld's driver takes 22,100 Hz as it is
    case SNDCTL_DSP_GETBLKSIZE:
      *value = FRAGMENT_BYTES;
      return 0;
    case SNDCTL_DSP_GETOSPACE: {
      play();
      ++device.stats.getospace;
      audio_buf_info* info = static_cast<audio_buf_info*>(arg);
      info->fragments = free_fragments();
      info->fragstotal = FRAGMENTS;
      info->fragsize = FRAGMENT_BYTES;
      info->bytes = info->fragments * FRAGMENT_BYTES;
      return 0;
    }
    case SNDCTL_DSP_POST:
    case SNDCTL_DSP_RESET:
    case SNDCTL_DSP_SYNC:
      return 0;
    default:
      errno = EINVAL;
      return -1;
  }
}

}  // namespace

void dsp_stand_in_start(const char* out_path) {
  device = Device{};
  device.out_path = out_path;
}

void dsp_stand_in_frame(long frame) {
  if (device.frame_writes >= 2) ++device.stats.double_frames;
  device.frame_writes = 0;
  device.tick = static_cast<uint64_t>(frame) * FRAME_CYCLES;
}

bool dsp_stand_in_follow(const char* clock_path) {
  play();
  device.follow_from = device.tick;
  device.clock_fd = __real_open(clock_path, O_RDONLY);
  device.last = device.follow_from;
  return device.clock_fd >= 0;
}

DspStandInStats dsp_stand_in_stats() {
  DspStandInStats stats = device.stats;
  if (device.frame_writes >= 2) ++stats.double_frames;
  return stats;
}

extern "C" int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  if (device.out_path == nullptr || !is_device(path)) return __real_open(path, flags, mode);
  if (device.fd >= 0) {
    errno = EBUSY;
    return -1;
  }
  device.fd = __real_open(device.out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return device.fd;
}

extern "C" int __wrap_ioctl(int fd, long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (device.fd < 0 || fd != device.fd) return __real_ioctl(fd, request, arg);
  return answer(request, arg);
}

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (device.fd < 0 || fd != device.fd) return __real_write(fd, bytes, count);
  play();
  if (device.stats.written - device.played + count > FRAGMENTS * FRAGMENT_BYTES) {
    ++device.stats.overfull;
  }
  const ssize_t done = __real_write(fd, bytes, count);
  if (done > 0) {
    device.stats.written += static_cast<uint64_t>(done);
    ++device.frame_writes;
    if (!device.playing) {
      device.playing = true;
      device.last = now_cycles();
    }
  }
  return done;
}

extern "C" int __wrap_close(int fd) {
  if (device.fd >= 0 && fd == device.fd) device.fd = -1;
  return __real_close(fd);
}
