// The hand-over by exec: the game first, then the menu.
#include "app/hand_over.h"

#include <unistd.h>

#include <cstdio>

const HandOverTargets HAND_OVER_TARGETS = {"quorvan.gam", "/usr/gp2x", "gp2xmenu"};

int hand_over(const HandOverTargets& targets) {
  // exec discards whatever stdio still buffers, the progress lines included.
  std::fflush(stdout);
  execl(targets.game, targets.game, static_cast<char*>(nullptr));
  if (chdir(targets.menu_dir) == 0) {
    std::fflush(stdout);
    execl(targets.menu, targets.menu, static_cast<char*>(nullptr));
  }
  return 0;
}
