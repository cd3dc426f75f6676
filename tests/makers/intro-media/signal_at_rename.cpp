// Test shim, preloaded into intro-media (LD_PRELOAD): as the N-th hidden part
// file (N from SIGNAL_AT_RENAME) is about to take its name, the process gets
// SIGTERM, as from a kill while that file is written.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static int parts = 0;
  const char* at = std::getenv("SIGNAL_AT_RENAME");
  if (std::strstr(from, ".part-") != nullptr && at != nullptr && ++parts == std::atoi(at))
    std::raise(SIGTERM);
  return real(from, to);
}
