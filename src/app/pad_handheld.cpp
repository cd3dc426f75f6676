// Handheld: the pad is joystick 0 already; there is no keyboard.
#include "app/pad.h"

void start_pad_stand_in() {}
void stop_pad_stand_in() {}
