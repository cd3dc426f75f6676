// intro-capture's pictures against the intro itself: the same frames drawn by
// the intro's own run_frame (its pacer on a fast fake clock), on every TV
// layout and with pad presses; and its animation against its PNG frames.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/intro.h"
#include "app/pacer.h"
#include "capture_run.h"
#include "display/display.h"

namespace {

struct Press {
  long frame;
  int button;
};

// The pacer reads the clock between showing a frame and draining the
// events: there the frame is seen as the player sees it, and the pad is
// pressed, right after the frame is shown.
struct FrameProbe {
  SDL_Surface* display = nullptr;
  const std::vector<Press>* presses = nullptr;
  long frame = 0;
  bool seen = false;
  std::vector<uint16_t> shown;
};

FrameProbe probe;
uint64_t fake_us = 0;

void look_and_press() {
  SDL_Surface* d = probe.display;
  probe.shown.resize(static_cast<size_t>(d->w) * d->h);
  for (int y = 0; y < d->h; ++y) {
    std::memcpy(&probe.shown[static_cast<size_t>(y) * d->w],
                static_cast<const uint8_t*>(d->pixels) + y * d->pitch,
                static_cast<size_t>(d->w) * 2);
  }
  for (const Press& p : *probe.presses) {
    if (p.frame != probe.frame) continue;
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = static_cast<Uint8>(p.button);
    e.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
  }
}

// A millisecond per reading: the pacer's spin ends after a few readings.
ClockTime fast_clock() {
  if (!probe.seen) {
    probe.seen = true;
    look_and_press();
  }
  fake_us += 1000;
  return ClockTime{static_cast<uint32_t>(1700000000u + fake_us / 1000000u),
                   static_cast<uint32_t>(fake_us % 1000000u)};
}

// RGB565 widened by repeating each channel's top bits below it.
void widen_565(uint16_t p, unsigned char out[3]) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  out[0] = static_cast<unsigned char>((r << 3) | (r >> 2));
  out[1] = static_cast<unsigned char>((g << 2) | (g >> 4));
  out[2] = static_cast<unsigned char>((b << 3) | (b >> 2));
}

std::string join(const std::vector<long>& frames) {
  std::string text;
  for (long f : frames) text += (text.empty() ? "" : ",") + std::to_string(f);
  return text;
}

std::string join(const std::vector<Press>& presses) {
  std::string text;
  for (const Press& p : presses) {
    text += (text.empty() ? "" : ",") + std::to_string(p.frame) + ":" + std::to_string(p.button);
  }
  return text;
}

std::vector<Press> repeated(long frame, int button, int times) {
  return std::vector<Press>(static_cast<size_t>(times), Press{frame, button});
}

std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string frame_file(const std::string& dir, long n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05ld.png", n);
  return dir + name;
}

// Pixels of a shown frame that differ from a decoded picture; the first is described.
long mismatches(const std::vector<uint16_t>& shown, int width, int height, const DecodedPng& png,
                std::string& first) {
  if (!png.ok || png.width != width || png.height != height) {
    first = png.ok ? "size " + std::to_string(png.width) + "x" + std::to_string(png.height)
                   : "not a PNG";
    return -1;
  }
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char want[3];
      widen_565(shown[static_cast<size_t>(y) * width + x], want);
      const unsigned char* got = &png.rgb[(static_cast<size_t>(y) * png.width + x) * 3];
      if (got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) continue;
      if (count++ == 0) first = "first at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return count;
}

// The intro's own loop, brought up as start_up does it on the dummy driver
// but without music, and paced by the fast clock.
class IntroLoop {
 public:
  explicit IntroLoop(TvOutMode mode) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ok_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    s_.assets = &EMBEDDED_ASSETS;
    if (!ok_) return;
    setup_display(s_, mode);
    ok_ = s_.display != nullptr && s_.back_buffer != nullptr;
    if (!ok_) return;
    SDL_ShowCursor(0);
    ok_ = prepare_pictures(s_);
    s_.pacer.read_clock = fast_clock;
    pacer_start(s_.pacer);
    s_.scroller = ScrollerState{0, 0, 0};
  }
  ~IntroLoop() { shut_down(s_); }

  bool ok() const { return ok_; }
  IntroState& state() { return s_; }

  // Runs one frame of the intro; gives the frame as it was shown.
  const std::vector<uint16_t>& run(long frame_number, const std::vector<Press>& presses) {
    probe.display = s_.display;
    probe.presses = &presses;
    probe.frame = frame_number;
    probe.seen = false;
    run_frame(s_);
    return probe.shown;
  }

 private:
  IntroState s_{};
  bool ok_ = false;
};

struct FrameCase {
  const char* what;
  const char* tv;
  TvOutMode mode;
  std::vector<Press> presses;
  std::vector<long> frames;
  int final_x, final_y;  // where the intro's picture ends up on its display
};

}  // namespace

TEST(CaptureFrames, EqualTheIntroLoopsOwnFramesOnEveryLayout) {
  const FrameCase cases[] = {
      {"TV off: the first frames, both sides of the first character step, letters on screen",
       "Off",
       TvOutMode::Off,
       {},
       {0, 1, 19, 20, 21, 99, 400, 401},
       0,
       0},
      {"TV off: the pad does not move the picture",
       "Off",
       TvOutMode::Off,
       {{10, 6}, {10, 4}},
       {10, 11},
       0,
       0},
      {"On288: moved right, down, up and left, blanked on each press",
       "On288",
       TvOutMode::On288,
       {{30, 6}, {30, 6}, {30, 4}, {31, 0}, {45, 2}, {45, 2}, {45, 2}},
       {29, 30, 31, 32, 45, 46, 120},
       6,
       17},
      {"On288: held against the right and bottom edges",
       "On288",
       TvOutMode::On288,
       repeated(2, 6, 40) + repeated(2, 4, 40),
       {2, 3, 4},
       40,
       48},
      {"On240: held against the left and top edges, then one down",
       "On240",
       TvOutMode::On240,
       repeated(1, 2, 9) + repeated(1, 0, 2) + std::vector<Press>{{5, 4}},
       {0, 1, 2, 5, 6, 7},
       0,
       1},
      {"OnOther: the handheld's layout, the pad does nothing",
       "OnOther",
       TvOutMode::OnOther,
       {{3, 6}},
       {0, 3, 4},
       0,
       0},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder temp;
    const std::string& dir = temp.path();
    std::vector<std::string> args = {"--out", dir, "--tv", c.tv, "--frames", join(c.frames)};
    if (!c.presses.empty()) args.insert(args.end(), {"--press", join(c.presses)});
    const ProcessResult r = run_capture(args);
    ASSERT_TRUE(r.exited && r.exit_status == 0) << r.err;

    IntroLoop intro(c.mode);
    ASSERT_TRUE(intro.ok());
    size_t next = 0;
    SDL_Surface* display = intro.state().display;
    for (long n = 0; n <= c.frames.back(); ++n) {
      const std::vector<uint16_t>& shown = intro.run(n, c.presses);
      if (n != c.frames[next]) continue;
      ++next;
      std::string first;
      EXPECT_EQ(mismatches(shown, display->w, display->h, read_png(frame_file(dir, n)), first), 0)
          << "frame " << n << ": " << first;
    }
    EXPECT_EQ(intro.state().tv_x, c.final_x);
    EXPECT_EQ(intro.state().tv_y, c.final_y);
  }
}

TEST(CaptureFrames, ButtonNineEndsTheRenderAfterItsFrame) {
  const TempFolder temp;
  const std::string& dir = temp.path();
  const ProcessResult r = run_capture({"--out", dir, "--frames", "48-52", "--press", "50:9"});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exit_status, 0);
  for (long n : {48L, 49L, 50L}) EXPECT_TRUE(file_exists(frame_file(dir, n))) << n;
  for (long n : {51L, 52L}) EXPECT_FALSE(file_exists(frame_file(dir, n))) << n;
  EXPECT_NE(r.err.find("button 9 after frame 50 ends the intro"), std::string::npos) << r.err;
}

TEST(CaptureFrames, EveryAloneTakesOnePassOfTheMessageAndShowsProgress) {
  // 823 characters of 20 frames: frames 0 to 16459.
  const TempFolder temp;
  const std::string& dir = temp.path();
  const ProcessResult r = run_capture({"--out", dir, "--every", "4115"});
  ASSERT_TRUE(r.exited && r.exit_status == 0) << r.err;
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.insert(entry.path().filename().string());
  }
  const std::set<std::string> want = {"frame-00000.png", "frame-04115.png", "frame-08230.png",
                                      "frame-12345.png"};
  EXPECT_EQ(files, want);
  EXPECT_NE(r.err.find("frame 16460 of 16460"), std::string::npos) << r.err;
}

namespace {

// Plays a GIF onto one canvas and gives each picture as RGB.
std::vector<std::vector<unsigned char>> play_gif(const std::string& path, int& width, int& height,
                                                 int& total_delay_cs, std::string& problem) {
  std::vector<std::vector<unsigned char>> pictures;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    problem = "does not decode";
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return pictures;
  }
  width = gif->SWidth;
  height = gif->SHeight;
  total_delay_cs = 0;
  std::vector<unsigned char> canvas(static_cast<size_t>(width) * height * 3, 0);
  for (int j = 0; j < gif->ImageCount; ++j) {
    const SavedImage& image = gif->SavedImages[j];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, j, &gcb);
    if (gcb.DisposalMode > DISPOSE_DO_NOT) problem = "a disposal this player does not model";
    total_delay_cs += gcb.DelayTime;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height && map != nullptr; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        unsigned char* at = &canvas[(static_cast<size_t>(d.Top + y) * width + d.Left + x) * 3];
        at[0] = map->Colors[index].Red;
        at[1] = map->Colors[index].Green;
        at[2] = map->Colors[index].Blue;
      }
    }
    pictures.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return pictures;
}

}  // namespace

TEST(CaptureAnimation, ShowsTheSameFramesAsThePngsOnTheirTimes) {
  // On a TV layout with presses inside the animation, so that moves and
  // blanking must come through the changed-area coding too.
  struct Case {
    const char* tv;
    long first, last, step;
    const char* presses;
  };
  const Case cases[] = {
      {"Off", 400, 460, 3, nullptr},
      {"On288", 10, 70, 2, "20:6,20:6,21:4,40:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tv);
    const TempFolder temp;
    const std::string& dir = temp.path();
    const std::string range = std::to_string(c.first) + "-" + std::to_string(c.last);
    const std::string step = std::to_string(c.step);
    std::vector<std::string> args = {"--out",   dir,  "--tv",  c.tv,  "--frames",   range,
                                     "--every", step, "--gif", range, "--gif-step", step};
    if (c.presses != nullptr) args.insert(args.end(), {"--press", c.presses});
    const ProcessResult r = run_capture(args);
    ASSERT_TRUE(r.exited && r.exit_status == 0) << r.err;

    int width = 0, height = 0, delay = 0;
    std::string problem;
    const auto pictures = play_gif(dir + "/scroller.gif", width, height, delay, problem);
    EXPECT_EQ(problem, "");
    const long count = (c.last - c.first) / c.step + 1;
    ASSERT_EQ(static_cast<long>(pictures.size()), count);
    // Shown at 60 frames a second, to the GIF's hundredth of a second.
    EXPECT_NEAR(delay, count * c.step * 100.0 / 60.0, 1.0);
    for (long j = 0; j < count; ++j) {
      const DecodedPng png = read_png(frame_file(dir, c.first + j * c.step));
      ASSERT_TRUE(png.ok);
      ASSERT_EQ(png.width, width);
      ASSERT_EQ(png.height, height);
      EXPECT_TRUE(png.rgb == pictures[static_cast<size_t>(j)]) << "picture " << j;
    }
  }
}

TEST(CaptureFrames, AnInterruptedRunStopsAndKeepsTheFramesWritten) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const TempFolder dir;
    int status = 0;
    // Ten PNG files over a million frames: the first is written long before the signal.
    const std::string text =
        run_on_terminal({"--out", dir.path(), "--frames", "0-999999", "--every", "100000"},
                        "frame 600 of 1000000", &status, signal_number);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("intro-capture: interrupted after frame "), std::string::npos) << text;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename());
    }
    EXPECT_EQ(names, std::vector<std::string>{"frame-00000.png"});
    EXPECT_TRUE(read_png(dir / "frame-00000.png").ok);
  }
}

// Every frame and the animation go through a hidden part file: a link at
// their names is replaced, and the file it pointed at stays as it was.
TEST(CaptureFrames, LinksAtTheOutputsNamesAreReplacedNeverFollowed) {
  const TempFolder dir;
  const TempFolder elsewhere;
  write_file(elsewhere / "keep.txt", "the maker's own file\n");
  for (const char* name : {"frame-00000.png", "frame-00001.png", "scroller.gif"})
    std::filesystem::create_symlink(elsewhere / "keep.txt", dir / name);
  const ProcessResult r =
      run_capture({"--out", dir.path(), "--frames", "0-1", "--gif", "0-3", "--gif-step", "1"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(elsewhere / "keep.txt"), "the maker's own file\n");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.insert(e.path().filename());
    EXPECT_FALSE(e.is_symlink()) << e.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"frame-00000.png", "frame-00001.png", "scroller.gif"}));
  EXPECT_TRUE(read_png(dir / "frame-00001.png").ok);
}

// A folder whose name leaves no room for the frames' names: refused, and
// no file written in their place.
TEST(CaptureFrames, AFolderTooLongForTheFrameNamesIsRefused) {
  const TempFolder dir;
  std::string folder = dir.path();
  while (folder.size() + 201 < 4088) folder += "/" + std::string(200, 'd');
  folder += "/" + std::string(4088 - folder.size() - 1, 'e');
  ASSERT_EQ(folder.size(), 4088u);
  std::filesystem::create_directories(folder);
  const ProcessResult r = run_capture({"--out", folder, "--frames", "0-2"});
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A newline or an escape in a name is shown escaped in the reports.
TEST(CaptureFrames, NamesAreShownEscaped) {
  const TempFolder dir;
  const std::string out = dir / "a\nb \x1B[31mred";
  const ProcessResult r = run_capture({"--out", out, "--frames", "0", "--wav", "--seconds", "1"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ((r.out + r.err).find('\x1B'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PNG files written to " + dir.path() + "/a\\x0Ab \\x1B[31mred: 1"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(dir.path() + "/a\\x0Ab \\x1B[31mred/music.wav: 1.00 s"), std::string::npos)
      << r.out;
  EXPECT_TRUE(read_png(out + "/frame-00000.png").ok);
}
