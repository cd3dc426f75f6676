// libFuzzer target: intro-capture's command line. The input is split into
// arguments at NULs and newlines; whatever parse_options accepts must hold
// what the render relies on, and whatever it refuses must say why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pad.h"
#include "options.h"
#include "video_form.h"

namespace {

// Stops the run as a finding, with the input saved by libFuzzer.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_accepted(const CaptureOptions& o) {
  if (o.help) return;
  require(o.every >= 1 && o.every <= MAX_FRAME && o.gif_step >= 1 && o.gif_step <= MAX_FRAME);
  for (const PadPress& p : o.presses)
    require(p.frame >= 0 && p.frame <= MAX_FRAME && p.button >= 0);
  if (!o.video.empty()) {
    VideoForm form;
    require(video_form_of(o.video, form));
    require(o.frames.empty() && !o.wav && !o.gif);
    require(o.video_range.first >= 0 && o.video_range.first <= o.video_range.last &&
            o.video_range.last <= MAX_FRAME);
    require(o.scale >= 1 && o.scale <= MAX_VIDEO_SCALE);
    // Something is shown: button 9 never ends the intro before the range starts.
    for (const PadPress& p : o.presses) {
      require(p.button != BUTTON_QUIT || p.frame >= o.video_range.first);
    }
    return;
  }
  require(!o.out_dir.empty() && !o.scale_given);
  require(o.wav || o.gif || o.every_given || !o.frames.empty());
  for (const FrameRange& r : o.frames)
    require(r.first >= 0 && r.first <= r.last && r.last <= MAX_FRAME);
  const long last = last_frame_needed(o);
  require(last <= MAX_FRAME);
  if (o.gif) {
    require(o.gif_range.first <= o.gif_range.last);
    require((o.gif_range.last - o.gif_range.first) / o.gif_step + 1 <= MAX_GIF_PICTURES);
  }
  if (o.seconds_given) require(o.wav && o.seconds > 0 && o.seconds <= 3600);
  if (last >= 0) {
    png_wanted(o, 0);
    png_wanted(o, last);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"intro-capture"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  CaptureOptions options;
  std::string error;
  if (parse_options(static_cast<int>(words.size()), argv.data(), options, error)) {
    check_accepted(options);
  } else {
    require(!error.empty());
  }
  require(usage_text()[0] != '\0');
  return 0;
}
