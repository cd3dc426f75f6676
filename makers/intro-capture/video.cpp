// The video: each frame is drawn, shown and encoded, followed by the samples
// that play while it is on the screen, mixed then and there; so the memory
// held is a chunk of sound whatever the range, and button 9 ends the sound
// where it ends the intro.
#include "video.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/intro.h"
#include "app/pacer.h"
#include "display/display.h"
#include "frames.h"
#include "image_files.h"
#include "interrupt.h"
#include "music/music.h"
#include "soundtrack.h"
#include "video_file.h"

namespace {

// The first sample of frame n: the soundtrack's time 0 is frame 0's.
long first_sample_of(long frame) { return (frame * MIX_FREQUENCY + FRAME_RATE / 2) / FRAME_RATE; }

// The most sample frames one frame of the intro is shown for.
constexpr long MAX_FRAME_SAMPLES = MIX_FREQUENCY / FRAME_RATE + 1;

// On a terminal: frames done and the time left, one line overwritten in place.
struct VideoProgress {
  bool shown;
  long total;
  std::chrono::steady_clock::time_point start;
};

void report(const VideoProgress& p, long done) {
  if (!p.shown || (done % FRAME_RATE != 0 && done != p.total)) return;
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
  const double left = done > 0 ? spent / done * (p.total - done) : 0;
  std::fprintf(stderr, "\rintro-capture: frame %ld of %ld, about %.0f s left ", done, p.total,
               left);
  if (done == p.total) std::fputc('\n', stderr);
}

bool encode_frames(IntroState& s, const CaptureOptions& o, SoundtrackStream& sound,
                   VideoFile& video, VideoSummary& sum, std::string& error) {
  std::unique_ptr<PixelTable> table(new PixelTable);
  if (!build_pixel_table(s.display->format, *table)) {
    error = "the display is not 16 bits a pixel";
    return false;
  }
  RgbImage image;
  size_image(image, s.display->w, s.display->h);
  std::vector<int16_t> samples(MAX_FRAME_SAMPLES * 2);
  const long first = o.video_range.first;
  const long last = o.video_range.last;
  VideoProgress progress{isatty(2) != 0, last - first + 1, std::chrono::steady_clock::now()};
  for (long n = 0; n <= last; ++n) {
    if (interrupted()) {
      if (progress.shown) std::fputc('\n', stderr);
      error = "interrupted";
      return false;
    }
    draw_frame(s);
    show_back_buffer(s);
    // The frames before the range play their sound too, into nothing.
    const long count = first_sample_of(n + 1) - first_sample_of(n);
    take_samples(sound, samples.data(), count);
    if (n >= first) {
      surface_to_rgb(s.display, *table, image);
      if (!add_video_picture(video, image, error) ||
          !add_video_sound(video, samples.data(), count, error)) {
        return false;
      }
      sum.frames = n - first + 1;
      sum.sample_frames += count;
      report(progress, sum.frames);
    }
    push_presses(o, n);
    s.quit_requested = false;
    handle_events(s);  // button 9 stops the music here, as in the intro
    if (s.quit_requested) {
      sum.quit = n < last;
      sum.quit_frame = n;
      if (progress.shown && n < last) std::fputc('\n', stderr);
      break;
    }
  }
  if (sum.frames == 0) {
    error = "button 9 after frame " + std::to_string(sum.quit_frame) +
            " ends the intro before frame " + std::to_string(first) +
            ": the video would hold no frame";
    return false;
  }
  return true;
}

bool write_video(const CaptureOptions& o, VideoSummary& sum, std::string& error) {
  // One record, as in the intro: the pictures and the music it plays.
  static IntroState s;
  s = IntroState{};
  SoundtrackStream sound;
  if (!open_capture_intro(s, o.tv, error) || !open_soundtrack(s, sound, error)) {
    shut_down(s);
    return false;
  }
  VideoFile* video = open_video(o.video, s.display->w, s.display->h, o.scale, MIX_FREQUENCY, error);
  bool ok = video != nullptr;
  if (ok) {
    sum.width = s.display->w * o.scale;
    sum.height = s.display->h * o.scale;
    ok = encode_frames(s, o, sound, *video, sum, error);
    if (ok) {
      ok = finish_video(video, error);
    } else {
      abandon_video(video);
    }
  }
  shut_down(s);
  return ok;
}

}  // namespace

bool render_video(const CaptureOptions& o, VideoSummary& sum, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = write_video(o, sum, error);
  sum.seconds_taken =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}
