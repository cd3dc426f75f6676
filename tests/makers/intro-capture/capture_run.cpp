// Helpers for the intro-capture tests.
#include "capture_run.h"

#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

ProcessCall capture_launch(const std::vector<std::string>& args, int timeout_seconds) {
  ProcessCall launch;
  launch.argv = {CAPTURE_BINARY};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = {{"SDL_VIDEODRIVER", "x11"}};
  launch.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  launch.timeout_seconds = timeout_seconds;
  return launch;
}

ProcessResult run_capture(const std::vector<std::string>& args, int timeout_seconds) {
  return run_process(capture_launch(args, timeout_seconds));
}

DecodedPng read_png(const std::string& path) {
  DecodedPng out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) return out;
  out.ok = true;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string run_on_terminal(const std::vector<std::string>& args, std::string interrupt_at,
                            int* exit_status, int signal_number, const std::string& tmpdir) {
  std::vector<std::string> argv = {CAPTURE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  if (child < 0) return "no terminal";
  std::string text;
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) {
      kill(child, SIGKILL);
      text = "timed out";
      break;
    }
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the child has closed the terminal
    text.append(buffer, static_cast<size_t>(got));
    if (!interrupt_at.empty() && text.find(interrupt_at) != std::string::npos) {
      kill(child, signal_number);
      interrupt_at.clear();
    }
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  if (exit_status != nullptr)
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return text;
}
