// The video: the soundtrack is rendered first (into a temporary WAV, read
// back whole), then each frame is drawn, shown and encoded, followed by the
// samples that play while it is on the screen.
#include "video.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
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
#include "music/music.h"
#include "soundtrack.h"
#include "video_file.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// The first sample of frame n: the soundtrack's time 0 is frame 0's.
long first_sample_of(long frame) { return (frame * MIX_FREQUENCY + FRAME_RATE / 2) / FRAME_RATE; }

bool read_soundtrack(long last, std::vector<int16_t>& samples, std::string& error) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/intro-capture-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot make a temporary file for the soundtrack: " + std::string(std::strerror(errno));
    return false;
  }
  close(fd);
  const std::string path = name.data();
  SoundtrackResult sound;
  bool ok = render_soundtrack(path, static_cast<double>(last + 1) / FRAME_RATE, sound, error);
  if (ok) {
    FILE* f = std::fopen(path.c_str(), "rb");
    samples.assign(static_cast<size_t>(sound.sample_frames) * 2, 0);
    ok = f != nullptr && std::fseek(f, 44, SEEK_SET) == 0 &&
         std::fread(samples.data(), 4, static_cast<size_t>(sound.sample_frames), f) ==
             static_cast<size_t>(sound.sample_frames);
    if (f != nullptr) std::fclose(f);
    if (!ok) error = "cannot read back the soundtrack from " + path;
  }
  unlink(path.c_str());
  // A song that ends early is followed by silence.
  samples.resize(static_cast<size_t>(first_sample_of(last + 1)) * 2, 0);
  return ok;
}

// On a terminal: frames done and the time left, one line overwritten in place.
struct VideoProgress {
  bool shown;
  long total;
  std::chrono::steady_clock::time_point start;
};

void report(const VideoProgress& p, long done) {
  if (!p.shown || (done % FRAME_RATE != 0 && done != p.total)) return;
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
  const double left = done > 0 ? spent / done * (p.total - done) : 0;
  std::fprintf(stderr, "\rintro-capture: frame %ld of %ld, about %.0f s left ", done, p.total, left);
  if (done == p.total) std::fputc('\n', stderr);
}

bool encode_frames(IntroState& s, const CaptureOptions& o, const std::vector<int16_t>& sound,
                   VideoFile& video, VideoSummary& sum, std::string& error) {
  std::unique_ptr<PixelTable> table(new PixelTable);
  if (!build_pixel_table(s.display->format, *table)) {
    error = "the display is not 16 bits a pixel";
    return false;
  }
  RgbImage image;
  size_image(image, s.display->w, s.display->h);
  const long first = o.video_range.first;
  const long last = o.video_range.last;
  VideoProgress progress{isatty(2) != 0, last - first + 1, std::chrono::steady_clock::now()};
  for (long n = 0; n <= last; ++n) {
    if (interrupted) {
      if (progress.shown) std::fputc('\n', stderr);
      error = "interrupted";
      return false;
    }
    draw_frame(s);
    show_back_buffer(s);
    if (n >= first) {
      surface_to_rgb(s.display, *table, image);
      const long from = first_sample_of(n), to = first_sample_of(n + 1);
      if (!add_video_picture(video, image, error) ||
          !add_video_sound(video, sound.data() + from * 2, to - from, error)) {
        return false;
      }
      sum.frames = n - first + 1;
      sum.sample_frames += to - from;
      report(progress, sum.frames);
    }
    push_presses(o, n);
    s.quit_requested = false;
    handle_events(s);
    if (s.quit_requested) {
      sum.quit = n < last;
      sum.quit_frame = n;
      if (progress.shown && n < last) std::fputc('\n', stderr);
      break;
    }
  }
  return true;
}

}  // namespace

namespace {

bool write_video(const CaptureOptions& o, VideoSummary& sum, std::string& error) {
  std::vector<int16_t> sound;
  if (!read_soundtrack(o.video_range.last, sound, error)) return false;
  if (interrupted) {
    error = "interrupted";
    return false;
  }
  static IntroState s;
  s = IntroState{};
  if (!open_capture_intro(s, o.tv, error)) {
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
  // Ctrl-C or a kill ends the run the clean way: the temporary files go.
  interrupted = 0;
  void (*before_int)(int) = std::signal(SIGINT, on_interrupt);
  void (*before_term)(int) = std::signal(SIGTERM, on_interrupt);
  const bool ok = write_video(o, sum, error);
  std::signal(SIGINT, before_int);
  std::signal(SIGTERM, before_term);
  sum.seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}
