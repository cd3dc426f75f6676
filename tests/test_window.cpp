// The intro in a real X window (under Xvfb): a screenshot of an early frame,
// before the first letter enters, must be the background picture exactly,
// after its conversion to the 16-bit display format.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/pictures.h"
#include "support/intro_run.h"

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
      auto u16 = [&](size_t o) { return uint16_t(uint8_t(xwd[at + o]) << 8 | uint8_t(xwd[at + o + 1])); };
      map_red.push_back(u16(4));
      map_green.push_back(u16(6));
      map_blue.push_back(u16(8));
    }
    if ((pixel_bytes != 3 && pixel_bytes != 4) || xwd.size() < data + size_t(bytes_per_line) * height) {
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

pid_t start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& cwd) {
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

bool accepts_connections(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A display number that no server holds or held: neither socket nor lock.
int free_display() {
  struct stat st;
  for (int n = 40 + getpid() % 400;; ++n) {
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(socket_path.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return n;
  }
}

void sleep_ms(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

TEST(IntroWindow, AnEarlyFrameOnScreenIsTheBackgroundPicture) {
  const int display = free_display();
  const std::string name = ":" + std::to_string(display);
  const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(display);
  const pid_t server = start({"Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, "");
  for (int i = 0; i < 200 && !accepts_connections(socket_path); ++i) sleep_ms(50);
  if (!accepts_connections(socket_path)) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    FAIL() << "Xvfb (Debian package xvfb) did not start on " << name;
  }

  // Frame 30 is well before the first letter enters at the right edge.
  const std::string folder = make_temp_dir();
  write_file(folder + "/quorvan.gam", read_file(STAND_IN_GAME), true);
  const pid_t intro = start({INTRO_BINARY},
                            {{"DISPLAY", name},
                             {"SDL_AUDIODRIVER", "dummy"},
                             {"SDL_VIDEODRIVER", "x11"},
                             {"LD_PRELOAD", PAD_INJECTOR},
                             {"INTRO_TEST_PAUSE_AT", "30"}},
                            folder);
  int status = 0;
  bool paused = false;
  for (int i = 0; i < 600 && !paused; ++i) {
    const pid_t r = waitpid(intro, &status, WUNTRACED | WNOHANG);
    if (r == intro) {
      paused = WIFSTOPPED(status);
      if (!paused) break;  // it ended instead
    }
    if (!paused) sleep_ms(50);
  }
  std::string xwd;
  if (paused) {
    ProcessSpec shot;
    shot.argv = {"/usr/bin/xwd", "-root", "-silent", "-display", name};
    xwd = run_process(shot).out;
  }
  kill(intro, SIGKILL);
  waitpid(intro, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, &status, 0);
  ASSERT_TRUE(paused) << "the intro did not reach frame 30 in its window";

  Screenshot screen;
  ASSERT_TRUE(screen.read(xwd)) << "xwd (Debian package x11-apps) gave no screenshot of a 24-bit screen (" << xwd.size() << " bytes)";
  ASSERT_GE(screen.width, 320u);
  ASSERT_GE(screen.height, 240u);
  SDL_Surface* picture = decode_picture(EMBEDDED_ASSETS.background);
  ASSERT_NE(picture, nullptr);
  int differ = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Uint8 index = static_cast<const Uint8*>(picture->pixels)[y * picture->pitch + x];
      const SDL_Color c = picture->format->palette->colors[index];
      int r, g, b;
      screen.rgb(x, y, r, g, b);
      // The window shows the 5-6-5 picture widened: compare at 5-6-5.
      if ((r >> 3) != (c.r >> 3) || (g >> 2) != (c.g >> 2) || (b >> 3) != (c.b >> 3)) ++differ;
    }
  }
  SDL_FreeSurface(picture);
  EXPECT_EQ(differ, 0) << "pixels of the window that are not the background";
}
