// The pad. On the handheld SDL presents the pad as joystick 0 and nothing
// more is needed; on a desktop and in a browser the keyboard stands in for
// it (platform.h: start_pad_stand_in, stop_pad_stand_in, pad_present).
#pragma once

#include <SDL.h>

#include "platform.h"

// Joystick buttons the intro reacts to.
constexpr int BUTTON_UP = 0;
constexpr int BUTTON_LEFT = 2;
constexpr int BUTTON_DOWN = 4;
constexpr int BUTTON_RIGHT = 6;
constexpr int BUTTON_QUIT = 9;  // the handheld's Select button

// Queues a press of `button` on joystick 0, as the pad would.
void queue_button_press(int button);
