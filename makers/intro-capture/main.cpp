// intro-capture: renders the intro's frames, an animation and its soundtrack
// into files, deterministically, without a window, a sound card or pacing.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "frames.h"
#include "music/music.h"
#include "options.h"
#include "soundtrack.h"

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENTS = 2;

bool prepare_out_dir(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
    error = "the output folder '" + dir + "' is not a folder";
    return false;
  }
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make the output folder '" + dir + "': " + ec.message();
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    error = "cannot write to the output folder '" + dir + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

void print_frames(const CaptureOptions& o, const FrameSummary& f) {
  std::printf("%ld frames drawn at %dx%d (TV %s); PNG files written to %s: %ld\n", f.frames_drawn, f.width,
              f.height, tv_mode_name(o.tv), o.out_dir.c_str(), f.png_files);
  if (f.gif_pictures > 0) {
    std::printf("%s/scroller.gif: %ld pictures of frames %ld-%ld at a step of %ld, %ld bytes, %s\n",
                o.out_dir.c_str(), f.gif_pictures, o.gif_range.first, o.gif_range.last, o.gif_step,
                f.gif_bytes,
                f.gif_exact_colours ? "every colour kept" : "colours quantised to 255");
  }
  if (f.quit && f.quit_frame < last_frame_needed(o)) {
    std::fprintf(stderr, "intro-capture: button 9 after frame %ld ends the intro; nothing later is drawn\n",
                 f.quit_frame);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "intro-capture: %s\n", error.c_str());
    return STATUS_BAD_ARGUMENTS;
  }
  if (options.help) {
    std::fputs(usage_text(), stdout);
    return 0;
  }
  if (!prepare_out_dir(options.out_dir, error)) {
    std::fprintf(stderr, "intro-capture: %s\n", error.c_str());
    return STATUS_BAD_ARGUMENTS;
  }
  if (last_frame_needed(options) >= 0) {
    FrameSummary frames;
    if (!render_frames(options, frames, error)) {
      std::fprintf(stderr, "intro-capture: %s\n", error.c_str());
      return STATUS_FAILED;
    }
    print_frames(options, frames);
  }
  if (options.wav) {
    const std::string path = options.out_dir + "/music.wav";
    SoundtrackResult sound;
    if (!render_soundtrack(path, options.seconds, sound, error)) {
      std::fprintf(stderr, "intro-capture: %s\n", error.c_str());
      return STATUS_FAILED;
    }
    std::printf("%s: %.2f s%s\n", path.c_str(), static_cast<double>(sound.sample_frames) / MIX_FREQUENCY,
                sound.song_ended    ? ", the whole song"
                : sound.song_looped ? ", the whole song up to where it jumps back"
                                    : "");
  }
  return 0;
}
