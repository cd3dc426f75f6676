// The browser's hand-over: a page cannot start another program, so it says
// which one the handheld would start now, and what after it.
#include "app/hand_over.h"

#include <cstdio>
#include <cstring>

#include "web/page.h"

namespace {

// "FOLDER/PROGRAM or FOLDER/PROGRAM ...": the targets after the first.
void describe_fallbacks(const HandOverTargets& targets, char* text, size_t size) {
  text[0] = '\0';
  for (int i = 1; i < targets.count; ++i) {
    const HandOverTarget& t = targets.list[i];
    const size_t used = std::strlen(text);
    std::snprintf(text + used, size - used, "%s%s%s%s", i > 1 ? " or " : "",
                  t.folder != nullptr ? t.folder : "", t.folder != nullptr ? "/" : "", t.program);
  }
}

}  // namespace

int hand_over(const HandOverTargets& targets) {
  std::fflush(stdout);
  if (targets.count == 0) return 0;
  static char fallbacks[512];
  describe_fallbacks(targets, fallbacks, sizeof fallbacks);
  intro_page_hand_over(targets.list[0].program, fallbacks);
  return 0;
}
