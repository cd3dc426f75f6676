// The event drain: which presses do what, and what is ignored.
#include <gtest/gtest.h>

#include "app/intro.h"
#include "app/pad.h"
#include "display/display.h"
#include "support/intro_fixture.h"

namespace {

void push_button(int button, Uint8 type = SDL_JOYBUTTONDOWN) {
  SDL_Event e{};
  e.type = type;
  e.jbutton.type = type;
  e.jbutton.which = 0;
  e.jbutton.button = static_cast<Uint8>(button);
  e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

void push_event(Uint8 type) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_KEYDOWN) e.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&e);
}

int queued_events() { return SDL_PeepEvents(nullptr, 64, SDL_PEEKEVENT, SDL_ALLEVENTS); }

}  // namespace

class EventDrain : public TvDisplay {};

TEST_F(EventDrain, EveryJoystickButtonFromZeroToEighteen) {
  struct Expect {
    int dx, dy;
    bool quit;
  };
  for (int button = 0; button <= 18; ++button) {
    Expect want{0, 0, false};
    if (button == 0) want = {0, -1, false};
    if (button == 2) want = {-1, 0, false};
    if (button == 4) want = {0, 1, false};
    if (button == 6) want = {1, 0, false};
    if (button == 9) want = {0, 0, true};
    s.tv_x = 7;
    s.tv_y = 17;
    s.quit_requested = false;
    SDL_FillRect(tv, nullptr, 0xFFFF);
    push_button(button);
    handle_events(s);
    EXPECT_EQ(s.tv_x, 7 + want.dx) << "button " << button;
    EXPECT_EQ(s.tv_y, 17 + want.dy) << "button " << button;
    EXPECT_EQ(s.quit_requested, want.quit) << "button " << button;
    const bool moves = want.dx != 0 || want.dy != 0;
    EXPECT_EQ(blanked(), moves) << "button " << button;
    EXPECT_EQ(queued_events(), 0) << "the drain must empty the queue";
  }
}

TEST_F(EventDrain, EventsThatAreNotButtonPressesAreDropped) {
  for (Uint8 type :
       {Uint8(SDL_QUIT), Uint8(SDL_KEYDOWN), Uint8(SDL_KEYUP), Uint8(SDL_JOYAXISMOTION),
        Uint8(SDL_JOYHATMOTION), Uint8(SDL_MOUSEBUTTONDOWN)}) {
    push_event(type);
  }
  push_button(9, SDL_JOYBUTTONUP);
  push_button(4, SDL_JOYBUTTONUP);
  handle_events(s);
  EXPECT_FALSE(s.quit_requested);
  EXPECT_EQ(s.tv_y, 17);
  EXPECT_FALSE(blanked());
  EXPECT_EQ(queued_events(), 0);
}

TEST_F(EventDrain, PressesQueuedBehindButtonNineStillMoveThePicture) {
  push_button(9);
  push_button(4);
  push_button(6);
  handle_events(s);
  EXPECT_TRUE(s.quit_requested);
  EXPECT_EQ(s.tv_x, 8);
  EXPECT_EQ(s.tv_y, 18);
  EXPECT_TRUE(blanked());
}

TEST_F(EventDrain, ButtonNineTwiceStopsAndFreesTheModuleOnce) {
  MikMod_RegisterDriver(&drv_nos);
  MikMod_RegisterLoader(&load_s3m);
  ASSERT_EQ(MikMod_Init(""), 0);
  s.module = Player_LoadMem(reinterpret_cast<const char*>(EMBEDDED_ASSETS.music.bytes),
                            static_cast<int>(EMBEDDED_ASSETS.music.size), 16, 0);
  ASSERT_NE(s.module, nullptr);
  Player_Start(s.module);
  ASSERT_TRUE(Player_Active());
  push_button(9);
  push_button(9);
  handle_events(s);
  EXPECT_TRUE(s.quit_requested);
  EXPECT_EQ(s.module, nullptr);
  EXPECT_FALSE(Player_Active());
  MikMod_Exit();
}

#ifndef INTRO_HANDHELD
TEST_F(EventDrain, DesktopKeysArriveAsJoystickPresses) {
  start_pad_stand_in();
  SDL_EventFilter filter = SDL_GetEventFilter();
  ASSERT_NE(filter, nullptr);
  struct Case {
    SDLKey key;
    int button;
  };
  const Case cases[] = {
      {SDLK_UP, 0}, {SDLK_LEFT, 2}, {SDLK_DOWN, 4}, {SDLK_RIGHT, 6}, {SDLK_ESCAPE, 9}};
  for (const Case& c : cases) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = c.key;
    EXPECT_EQ(filter(&key), 0) << "the key itself stays out of the queue";
    SDL_Event got{};
    ASSERT_EQ(SDL_PollEvent(&got), 1);
    EXPECT_EQ(got.type, SDL_JOYBUTTONDOWN);
    EXPECT_EQ(got.jbutton.which, 0);
    EXPECT_EQ(got.jbutton.button, c.button);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(filter(&quit), 0);
  SDL_Event got{};
  ASSERT_EQ(SDL_PollEvent(&got), 1);
  EXPECT_EQ(got.jbutton.button, 9);
  SDL_Event other{};
  other.type = SDL_KEYDOWN;
  other.key.keysym.sym = SDLK_a;
  EXPECT_EQ(filter(&other), 1) << "other keys pass on, and the drain drops them";
  stop_pad_stand_in();
}
#endif
