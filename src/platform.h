// The platform layer: every function that each platform (the handheld, the
// desktop, the browser) implements in its own files, declared together. The
// frame code calls only these; a new platform is a new set of these files,
// not a fork of the frame code. src/README.md has the table of which file
// implements each function on each platform.
#pragma once

#include <SDL.h>

#include "display/layouts.h"

struct HandOverTargets;

// ---- the display (display_PLATFORM.cpp)

// SDL_Init with these flags, as the platform needs it brought up.
int start_video_library(Uint32 flags);
// False when the video driver that SDL chose cannot show the intro to a player.
bool video_driver_shows_pictures();
// Sets the video mode; the surface that frames are drawn on and presented
// from, or null when the library refused the mode.
SDL_Surface* open_display(int width, int height);
// Makes a rectangle of the display visible; it lies inside the display.
void present_rect(SDL_Surface* display, const SDL_Rect& area);
// There is no display to show the intro on, for `reason`: the intro hands
// over at once. The desktop says so on standard error; the handheld and the
// browser say nothing.
void report_no_display(const char* reason);

// ---- the TV probe (tv_probe_PLATFORM.cpp): what the display controller shows

TvOutMode probe_tv_out();

// ---- the pad (pad_PLATFORM.cpp)

// Called once the joystick is open.
void start_pad_stand_in();
void stop_pad_stand_in();
// Whether a button press can reach the intro, given joystick 0 as opened.
bool pad_present(SDL_Joystick* joystick);

// ---- the sound output (drivers_PLATFORM.cpp)

// Registers the module player's output drivers in the order the library
// should try them; `oss_options` go to the OSS driver's own option parser.
void register_output_drivers(const char* oss_options);

// ---- the hand-over (hand_over.cpp, hand_over_web.cpp)

// Starts the first target that can be started; returns only when none
// could, and the result is then 0. A target whose folder cannot be changed
// to is passed over.
int hand_over(const HandOverTargets& targets);
