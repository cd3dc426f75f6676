// The hand-over: the process becomes the game program, or the handheld's menu.
#pragma once

struct HandOverTargets {
  const char* game;      // run from the current directory
  const char* menu_dir;  // changed to before the menu is run
  const char* menu;
};

extern const HandOverTargets HAND_OVER_TARGETS;

// Returns only when neither program could be started; the result is then 0.
int hand_over(const HandOverTargets& targets);
