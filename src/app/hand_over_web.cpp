// The browser's hand-over: a page cannot start another program, so it says
// which one the handheld would start now.
#include "app/hand_over.h"

#include <cstdio>

#include "web/page.h"

const HandOverTargets HAND_OVER_TARGETS = {"quorvan.gam", "/usr/gp2x", "gp2xmenu"};

int hand_over(const HandOverTargets& targets) {
  std::fflush(stdout);
  intro_page_hand_over(targets.game, targets.menu_dir, targets.menu);
  return 0;
}
