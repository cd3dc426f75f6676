// The intro's frame loop without pacer, music or window: each frame is
// drawn and shown as the intro does it, then captured.
#pragma once

#include <string>

#include "intro_state.h"
#include "options.h"

struct FrameSummary {
  long frames_drawn = 0;
  long png_files = 0;
  long gif_pictures = 0;
  bool gif_exact_colours = false;
  long gif_bytes = 0;
  bool quit = false;     // button 9 ended the intro
  long quit_frame = -1;  // the last frame shown before it ended
  int width = 0;
  int height = 0;
};

// Renders frames 0 to last_frame_needed(options) into options.out_dir.
bool render_frames(const CaptureOptions& options, FrameSummary& summary, std::string& error);

// SDL with its dummy driver, the display of `mode` and the pictures, as the
// intro's start-up makes them; the caller shuts `s` down.
bool open_capture_intro(IntroState& s, TvOutMode mode, std::string& error);

// Queues the pad presses asked for right after frame `frame`.
void push_presses(const CaptureOptions& options, long frame);
