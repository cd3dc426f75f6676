// The intro as one video file with its sound: the frames of the capture
// tool's own loop and the samples of its soundtrack, both from frame 0.
#pragma once

#include <string>

#include "options.h"

struct VideoSummary {
  long frames = 0;         // pictures in the file
  long sample_frames = 0;  // stereo sample pairs of the soundtrack put in
  int width = 0;           // the file's picture size
  int height = 0;
  bool quit = false;  // button 9 ended the intro before the range did
  long quit_frame = -1;
  double seconds_taken = 0;
};

// Writes options.video; nothing is left under that name when it fails.
bool render_video(const CaptureOptions& options, VideoSummary& summary, std::string& error);
