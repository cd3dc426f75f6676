// Running the built intro-capture from the tests, and reading back what it wrote.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"

// Runs the tool in a child with a video driver that needs a display and no
// display: it must choose its own headless driver.
ProcessResult run_capture(const std::vector<std::string>& args, int timeout_seconds = 120);

// The same launch, for a test to add its own environment and limits to.
ProcessSpec capture_launch(const std::vector<std::string>& args, int timeout_seconds = 120);

struct DecodedPng {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

DecodedPng read_png(const std::string& path);

bool file_exists(const std::string& path);
