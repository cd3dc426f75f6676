// Handheld: the pad is joystick 0 already; there is no keyboard.
#include "app/pad.h"

void start_pad_stand_in() {}
void stop_pad_stand_in() {}

// Without the pad (no GPIO device) nothing could ever press button 9.
bool pad_present(SDL_Joystick* joystick) { return joystick != nullptr; }
