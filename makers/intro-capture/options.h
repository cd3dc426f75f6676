// intro-capture's command line: what to render, where to, and how the
// intro is set up (TV layout, pad presses).
#pragma once

#include <string>
#include <vector>

#include "assets/embedded.h"
#include "display/tv_probe.h"
#include "fx/wave.h"

// Inclusive frame numbers; frame 0 is the first frame shown.
struct FrameRange {
  long first;
  long last;
};

// Joystick button `button` is pressed right after frame `frame` is shown,
// so the drain of that same frame handles it.
struct PadPress {
  long frame;
  int button;
};

struct CaptureOptions {
  std::string out_dir = "capture";
  std::vector<FrameRange> frames;  // PNG frames
  long every = 1;
  bool every_given = false;
  bool gif = false;
  FrameRange gif_range{0, 0};
  long gif_step = 2;
  bool gif_step_given = false;
  bool wav = false;
  double seconds = 0;  // 0: the whole soundtrack
  bool seconds_given = false;
  TvOutMode tv = TvOutMode::Off;
  std::vector<PadPress> presses;
  std::string video;             // the video file; empty: none
  FrameRange video_range{0, 0};  // set by parse_options when `video` is
  int scale = 3;                 // video pixels per display pixel, across and down
  bool scale_given = false;
  bool help = false;
};

constexpr long MAX_FRAME = 999999;
constexpr long MAX_GIF_PICTURES = 600;
constexpr int MAX_VIDEO_SCALE = 4;

// Fills `options` from argv; on a mistake returns false with `error` set.
bool parse_options(int argc, char** argv, CaptureOptions& options, std::string& error);

const char* usage_text();

// Whether frame n is saved as a PNG file.
bool png_wanted(const CaptureOptions& options, long n);

// The last frame that anything needs; -1 when no frame is needed.
long last_frame_needed(const CaptureOptions& options);

const char* tv_mode_name(TvOutMode mode);
