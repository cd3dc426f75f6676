// Handheld TV probe: maps the display controller's register window from
// /dev/mem, read-only, and reads the TV-output state. Off the handheld, or
// when the device cannot be opened or mapped, the answer is Off.
#include "display/tv_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr off_t REGISTER_WINDOW_ADDRESS = 0xC0000000;
constexpr size_t REGISTER_WINDOW_SIZE = 0x10000;

// Kept for the life of the process: a second probe reuses them.
int mem_fd = -1;
const volatile uint16_t* register_window = nullptr;

// Mapping that physical address is only safe on the handheld itself, whose
// MMSP2 system-on-chip has an ARM920T core.
bool running_on_handheld() {
  FILE* cpuinfo = std::fopen("/proc/cpuinfo", "r");
  if (cpuinfo == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, cpuinfo) != nullptr) {
    found = std::strstr(line, "920T") != nullptr || std::strstr(line, "GP2X") != nullptr;
  }
  std::fclose(cpuinfo);
  return found;
}

}  // namespace

TvOutMode probe_tv_out() {
  if (register_window == nullptr) {
    if (!running_on_handheld()) return TvOutMode::Off;
    if (mem_fd < 0) {
      // Closed across the hand-over's exec: the game must not inherit it.
      // The firmware's Linux 2.4 ignores O_CLOEXEC (it came with 2.6.23),
      // so the flag is set the way every kernel honours.
      mem_fd = open("/dev/mem", O_RDONLY);
      if (mem_fd >= 0 && fcntl(mem_fd, F_SETFD, FD_CLOEXEC) != 0) {
        close(mem_fd);
        mem_fd = -1;
      }
    }
    if (mem_fd < 0) return TvOutMode::Off;
    void* window =
        mmap(nullptr, REGISTER_WINDOW_SIZE, PROT_READ, MAP_SHARED, mem_fd, REGISTER_WINDOW_ADDRESS);
    if (window == MAP_FAILED) return TvOutMode::Off;
    register_window = static_cast<const volatile uint16_t*>(window);
  }
  return read_tv_registers(register_window);
}
