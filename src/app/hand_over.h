// The hand-over: the process becomes the game program, or the handheld's menu.
#pragma once

// hand_over(targets) is platform code (platform.h), in hand_over.cpp for the
// handheld and the desktop and hand_over_web.cpp for the browser.
#include "platform.h"

// One program the intro can become: `program` run from `folder`, which is
// changed to first; a null folder is the current directory, the game's own.
struct HandOverTarget {
  const char* folder;
  const char* program;
};

struct HandOverTargets {
  const HandOverTarget* list;  // in the order they are tried
  int count;
};

// The game from its own folder, then the handheld's menu. The handheld, the
// desktop and the browser builds all hand over to this list.
inline constexpr HandOverTarget HAND_OVER_LIST[] = {
    {nullptr, "quorvan.gam"},
    {"/usr/gp2x", "gp2xmenu"},
};
inline constexpr HandOverTargets HAND_OVER_TARGETS = {
    HAND_OVER_LIST, static_cast<int>(sizeof HAND_OVER_LIST / sizeof HAND_OVER_LIST[0])};
