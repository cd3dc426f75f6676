// The browser's frame clock, handed to the pacer as its ClockReader.
#pragma once

#include "intro_state.h"

ClockTime read_browser_clock();
