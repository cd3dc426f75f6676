// The hand-over by exec: each target of the list in turn.
#include "app/hand_over.h"

#include <unistd.h>

#include <cstdio>

int hand_over(const HandOverTargets& targets) {
  for (int i = 0; i < targets.count; ++i) {
    const HandOverTarget& target = targets.list[i];
    if (target.folder != nullptr && chdir(target.folder) != 0) continue;
    // exec discards whatever stdio still buffers, the progress lines included.
    std::fflush(stdout);
    execl(target.program, target.program, static_cast<char*>(nullptr));
  }
  return 0;
}
