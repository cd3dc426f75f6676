// Fixtures for tests that draw: SDL's dummy video driver with a 320 x 240 x 16
// mode, and an IntroState with the embedded pictures prepared as at start-up.
#pragma once

#include <gtest/gtest.h>

#include "intro_state.h"

class SdlVideo : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  SDL_Surface* screen = nullptr;
};

// The state right before the frame loop, without music and without the pacer.
class PreparedIntro : public SdlVideo {
 protected:
  void SetUp() override;
  void TearDown() override;
  IntroState s{};
};

// A 288-line TV display, painted white so that a blanking shows, with the
// state's picture on it at the TV's starting offset (7, 17).
class TvDisplay : public SdlVideo {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool blanked() const;  // every pixel of the TV display is black
  SDL_Surface* tv = nullptr;
  IntroState s{};
};

// 16-bit pixel of a surface.
uint16_t pixel_at(SDL_Surface* surface, int x, int y);
void fill_surface(SDL_Surface* surface, uint16_t pixel);
