// Counts the library blits of one scroller frame: the band costs exactly 540
// small blits, and the frame as a whole adds only the full-picture copy.
// SDL_UpperBlit is interposed in this test program and forwards to SDL.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "app/intro.h"
#include "fx/scroller.h"
#include "support/intro_fixture.h"

namespace {
long blits = 0;
long small_blits = 0;  // 2 x 20
}  // namespace

extern "C" int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst,
                             SDL_Rect* dstrect) {
  using Blit = int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*);
  static Blit real = reinterpret_cast<Blit>(dlsym(RTLD_NEXT, "SDL_UpperBlit"));
  ++blits;
  if (srcrect != nullptr && srcrect->w == 2 && srcrect->h == 20) ++small_blits;
  return real(src, srcrect, dst, dstrect);
}

class BlitCount : public PreparedIntro {};

TEST_F(BlitCount, EveryFrameMakes540SmallBlitsAndOneFullCopy) {
  for (int frame = 0; frame < 45; ++frame) {
    blits = small_blits = 0;
    draw_frame(s);
    EXPECT_EQ(small_blits, 540) << "frame " << frame;
    EXPECT_EQ(blits, 541) << "frame " << frame;
  }
}
