// The page around the browser build: what the intro's browser parts ask of
// the page and tell it. The functions are JavaScript (web/page_library.js).
#pragma once

#include <cstdint>

extern "C" {

// performance.timeOrigin + performance.now(), in milliseconds.
double intro_page_clock_ms();
// The page address's ?tv= layout as an index of TV_LAYOUTS (0 = Off when absent).
int intro_page_tv_mode();
// The page address's ?stop=N: the last frame to show; -1 when absent.
int intro_page_stop_frame();
// `rgba` holds width x height pixels, 4 bytes each, for the canvas; the page
// shows them where they lie, so they stay there for the whole run.
void intro_page_show(const uint8_t* rgba, int width, int height);
// Frame `frame` (counted from 0) is on the canvas; `stopped`: it is the last.
void intro_page_frame_shown(int frame, int stopped);
// The intro has ended: the page shows what the handheld would start now
// (`program`), and what it would start instead when that cannot be
// (`fallbacks`, "FOLDER/PROGRAM or ..."; empty when nothing).
void intro_page_hand_over(const char* program, const char* fallbacks);

// The page's sound output, made when the person started the intro. Open is
// false when there is none or it does not run at `rate` Hz.
int intro_audio_open(int rate, int channels);
// Sample frames handed over and not yet played.
int intro_audio_queued_frames();
// Interleaved 16-bit samples; copied before the call returns.
void intro_audio_write(const int16_t* samples, int frames);
// Drops whatever is queued.
void intro_audio_flush();
void intro_audio_close();
}
