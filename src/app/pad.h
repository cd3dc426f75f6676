// The pad: platform code. On the handheld SDL presents the pad as joystick 0
// and nothing more is needed; on a desktop the keyboard stands in for it.
#pragma once

#include <SDL.h>

// Joystick buttons the intro reacts to.
constexpr int BUTTON_UP = 0;
constexpr int BUTTON_LEFT = 2;
constexpr int BUTTON_DOWN = 4;
constexpr int BUTTON_RIGHT = 6;
constexpr int BUTTON_QUIT = 9;  // the handheld's Select button

// Queues a press of `button` on joystick 0, as the pad would.
void queue_button_press(int button);

// Called once the joystick is open.
void start_pad_stand_in();
void stop_pad_stand_in();

// Whether a button press can reach the intro, given joystick 0 as opened.
bool pad_present(SDL_Joystick* joystick);
