// intro-capture: renders the intro's frames, an animation and its soundtrack
// into files, deterministically, without a window, a sound card or pacing.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/pacer.h"
#include "frames.h"
#include "interrupt.h"
#include "music/music.h"
#include "options.h"
#include "part_file.h"
#include "soundtrack.h"
#include "video.h"
#include "video_file.h"

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENTS = 2;

bool prepare_out_dir(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_symlink(dir, ec) && !std::filesystem::exists(dir, ec)) {
    error = "the output folder '" + dir + "' is a link to nothing ('" +
            std::filesystem::read_symlink(dir, ec).string() +
            "', which does not exist): remove the link, or make the folder it points at";
    return false;
  }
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
  std::printf("%ld frames drawn at %dx%d (TV %s); PNG files written to %s: %ld\n", f.frames_drawn,
              f.width, f.height, tv_mode_name(o.tv), printable(o.out_dir).c_str(), f.png_files);
  if (f.gif_pictures > 0) {
    std::printf("%s/scroller.gif: %ld pictures of frames %ld-%ld at a step of %ld, %ld bytes, %s\n",
                printable(o.out_dir).c_str(), f.gif_pictures, o.gif_range.first, o.gif_range.last,
                o.gif_step, f.gif_bytes,
                f.gif_exact_colours ? "every colour kept" : "colours quantised to 255");
  }
  if (f.quit && f.quit_frame < last_frame_needed(o)) {
    std::fprintf(stderr,
                 "intro-capture: button 9 after frame %ld ends the intro; nothing later is drawn\n",
                 f.quit_frame);
  }
}

int make_video(const CaptureOptions& o) {
  VideoSummary video;
  std::string error;
  if (!render_video(o, video, error)) {
    std::fprintf(stderr, "intro-capture: %s\n", printable(error).c_str());
    return STATUS_FAILED;
  }
  VideoForm form = VideoForm::Mp4;
  video_form_of(o.video, form);
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(o.video, ec);
  std::printf(
      "%s: %s, %dx%d at %d frames a second, frames %ld-%ld (%.2f s, TV %s) with their sound; "
      "%lld bytes, made in %.1f s\n",
      printable(o.video).c_str(), video_form_name(form), video.width, video.height, FRAME_RATE,
      o.video_range.first, o.video_range.first + video.frames - 1,
      static_cast<double>(video.frames) / FRAME_RATE, tv_mode_name(o.tv),
      static_cast<long long>(ec ? 0 : bytes), video.seconds_taken);
  if (video.quit) {
    std::fprintf(stderr,
                 "intro-capture: button 9 after frame %ld ends the intro; the video ends there\n",
                 video.quit_frame);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "intro-capture: %s\n", printable(error).c_str());
    return STATUS_BAD_ARGUMENTS;
  }
  if (options.help) {
    std::fputs(usage_text(), stdout);
    return 0;
  }
  catch_interrupts();
  if (!options.video.empty()) return make_video(options);
  if (!prepare_out_dir(options.out_dir, error)) {
    std::fprintf(stderr, "intro-capture: %s\n", printable(error).c_str());
    return STATUS_FAILED;
  }
  if (last_frame_needed(options) >= 0) {
    FrameSummary frames;
    if (!render_frames(options, frames, error)) {
      std::fprintf(stderr, "intro-capture: %s\n", printable(error).c_str());
      return STATUS_FAILED;
    }
    print_frames(options, frames);
  }
  if (options.wav) {
    const std::string path = options.out_dir + "/music.wav";
    SoundtrackResult sound;
    if (!render_soundtrack(path, options.seconds, sound, error)) {
      std::fprintf(stderr, "intro-capture: %s\n", printable(error).c_str());
      return STATUS_FAILED;
    }
    std::printf("%s: %.2f s%s\n", printable(path).c_str(),
                static_cast<double>(sound.sample_frames) / MIX_FREQUENCY,
                sound.song_ended    ? ", the whole song"
                : sound.song_looped ? ", the whole song up to where it jumps back"
                                    : "");
  }
  return 0;
}
