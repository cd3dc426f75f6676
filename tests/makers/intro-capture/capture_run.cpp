// Helpers for the intro-capture tests.
#include "capture_run.h"

#include <png.h>
#include <sys/stat.h>

#include <cstring>

ProcessSpec capture_launch(const std::vector<std::string>& args, int timeout_seconds) {
  ProcessSpec launch;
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
