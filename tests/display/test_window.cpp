// The intro in a real X window (under a private Xvfb): a screenshot of an
// early frame, before the first letter enters, must be the background
// picture exactly, after its conversion to the 16-bit display format, at its
// place on the display and with the rest of a TV display black.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/pictures.h"
#include "support/intro_run.h"
#include "support/xvfb.h"

namespace {

uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

int shift_of(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// A screenshot as written by xwd, of a 24-bit screen, in 3- or 4-byte pixels.
struct Screenshot {
  uint32_t width = 0, height = 0, bytes_per_line = 0, pixel_bytes = 0, byte_order = 0;
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, visual_class = 0;
  std::vector<uint16_t> map_red, map_green, map_blue;  // DirectColor's colour map
  std::string pixels;
  bool read(const std::string& xwd) {
    if (xwd.size() < 100 || be32(xwd, 4) != 7 || be32(xwd, 8) != 2) return false;
    const uint32_t header = be32(xwd, 0);
    width = be32(xwd, 16);
    height = be32(xwd, 20);
    byte_order = be32(xwd, 28);
    pixel_bytes = be32(xwd, 44) / 8;
    bytes_per_line = be32(xwd, 48);
    red_mask = be32(xwd, 56);
    green_mask = be32(xwd, 60);
    blue_mask = be32(xwd, 64);
    visual_class = be32(xwd, 52);
    const uint32_t colours = be32(xwd, 76);
    const size_t data = header + colours * 12;
    if (xwd.size() < data) return false;
    for (uint32_t i = 0; i < colours; ++i) {
      const size_t at = header + i * 12;
      auto u16 = [&](size_t o) {
        return uint16_t(uint8_t(xwd[at + o]) << 8 | uint8_t(xwd[at + o + 1]));
      };
      map_red.push_back(u16(4));
      map_green.push_back(u16(6));
      map_blue.push_back(u16(8));
    }
    if ((pixel_bytes != 3 && pixel_bytes != 4) ||
        xwd.size() < data + size_t(bytes_per_line) * height) {
      return false;
    }
    pixels = xwd.substr(data);
    return true;
  }
  // The pixel as 8-bit red, green and blue.
  void rgb(int x, int y, int& r, int& g, int& b) const {
    const size_t at = size_t(y) * bytes_per_line + size_t(x) * pixel_bytes;
    uint32_t p = 0;
    for (uint32_t i = 0; i < pixel_bytes; ++i) {
      const uint32_t byte = uint8_t(pixels[at + i]);
      p |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
    }
    r = int((p & red_mask) >> shift_of(red_mask));
    g = int((p & green_mask) >> shift_of(green_mask));
    b = int((p & blue_mask) >> shift_of(blue_mask));
    // DirectColor: each field indexes its own colour ramp (SDL may pick such
    // a visual for its gamma ramps).
    if (visual_class == 5 && size_t(r) < map_red.size() && size_t(g) < map_green.size() &&
        size_t(b) < map_blue.size()) {
      r = map_red[r] >> 8;
      g = map_green[g] >> 8;
      b = map_blue[b] >> 8;
    }
  }
};

pid_t start(const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& env, const std::string& cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void sleep_ms(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Runs a built intro in the server's window until it has shown `frame`
// (the pad injector then stops it), takes a screenshot and ends it. Empty
// when the intro ended or did not get there.
std::string screenshot_at_frame(const XServer& x, const std::string& binary, int frame,
                                const std::string& presses) {
  const TempFolder folder;
  write_file(folder / "quorvan.gam", read_file(STAND_IN_GAME), true);
  const pid_t intro = start({binary},
                            {{"DISPLAY", x.display},
                             {"SDL_AUDIODRIVER", "dummy"},
                             {"SDL_VIDEODRIVER", "x11"},
                             {"LD_PRELOAD", PAD_INJECTOR},
                             {"INTRO_TEST_PRESSES", presses},
                             {"INTRO_TEST_PAUSE_AT", std::to_string(frame)}},
                            folder.path());
  int status = 0;
  bool paused = false;
  // Only a hang reaches this limit; emulated ARM runs under load take seconds.
  for (int i = 0; i < 3000 && !paused; ++i) {
    const pid_t r = waitpid(intro, &status, WUNTRACED | WNOHANG);
    if (r == intro) {
      paused = WIFSTOPPED(status);
      if (!paused) return "";  // it ended instead
    }
    if (!paused) sleep_ms(50);
  }
  std::string xwd;
  if (paused) {
    ProcessCall shot;
    shot.argv = {"/usr/bin/xwd", "-root", "-silent", "-display", x.display};
    xwd = run_process(shot).out;
  }
  kill(intro, SIGKILL);
  waitpid(intro, &status, 0);
  return xwd;
}

// A screenshot of the intro's window: where the display's pixels should be
// the background picture (at an offset), and where they should be black.
struct WindowCase {
  const char* what;
  const char* binary;
  const char* presses;
  int display_width, display_height;
  int picture_x, picture_y;  // where the picture lies on the display at frame 30
  int scale;                 // the window shows each display pixel as a block this wide
};

// Counts the window's pixels that are neither the picture where it lies nor
// black elsewhere, at 5-6-5 precision (the window widens 5-6-5 exactly).
int pixels_amiss(const Screenshot& screen, const WindowCase& c) {
  SDL_Surface* picture = decode_picture(EMBEDDED_ASSETS.background);
  if (picture == nullptr) return -1;
  int amiss = 0;
  for (int y = 0; y < c.display_height * c.scale; ++y) {
    for (int x = 0; x < c.display_width * c.scale; ++x) {
      const int px = x / c.scale - c.picture_x, py = y / c.scale - c.picture_y;
      SDL_Color want = {0, 0, 0, 0};
      if (px >= 0 && px < 320 && py >= 0 && py < 240) {
        const Uint8 index = static_cast<const Uint8*>(picture->pixels)[py * picture->pitch + px];
        want = picture->format->palette->colors[index];
      }
      int r, g, b;
      screen.rgb(x, y, r, g, b);
      if ((r >> 3) != (want.r >> 3) || (g >> 2) != (want.g >> 2) || (b >> 3) != (want.b >> 3))
        ++amiss;
    }
  }
  SDL_FreeSurface(picture);
  return amiss;
}

}  // namespace

class IntroWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!start_x_server(x_, 1024, 768, why)) FAIL() << why;
  }
  void TearDown() override { stop_x_server(x_); }
  XServer x_;
};

TEST_F(IntroWindow, AnEarlyFrameOnScreenIsTheBackgroundPicture) {
  // Frame 30 is well before the first letter enters at the right edge. On a
  // TV layout a pad press blanks the display, which must reach the window
  // too; on the 240-line display the moved picture's bottom rows are cut off,
  // and each frame must still reach the window.
  const WindowCase cases[] = {
      {"the handheld's screen", INTRO_BINARY, "", 320, 240, 0, 0, 1},
      {"240-line TV, three presses of down", INTRO_ON240, "10:4,10:4,12:4", 360, 240, 7, 3, 1},
      {"240-line TV, down then right", INTRO_ON240, "10:4,20:6", 360, 240, 8, 1, 1},
      {"the handheld's screen at 2x", INTRO_SCALE2, "", 320, 240, 0, 0, 2},
      {"288-line TV at 2x, up twice, left three times", INTRO_ON288_SCALE2, "5:0,5:0,8:2,8:2,9:2",
       360, 288, 4, 15, 2},
      {"288-line TV at 2x, against the right edge", INTRO_ON288_SCALE2,
       "3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:"
       "6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6,3:6",
       360, 288, 40, 17, 2},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xwd = screenshot_at_frame(x_, c.binary, 30, c.presses);
    ASSERT_FALSE(xwd.empty()) << "the intro did not reach frame 30 in its window";
    Screenshot screen;
    ASSERT_TRUE(screen.read(xwd))
        << "xwd (Debian package x11-apps) gave no screenshot of a 24-bit screen (" << xwd.size()
        << " bytes)";
    ASSERT_GE(screen.width, static_cast<uint32_t>(c.display_width * c.scale));
    ASSERT_GE(screen.height, static_cast<uint32_t>(c.display_height * c.scale));
    EXPECT_EQ(pixels_amiss(screen, c), 0)
        << "pixels of the window that are neither the picture nor black";
  }
}
