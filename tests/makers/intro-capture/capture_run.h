// Running the built intro-capture from the tests, and reading back what it wrote.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "support/process.h"

// Runs the tool in a child with a video driver that needs a display and no
// display: it must choose its own headless driver.
ProcessResult run_capture(const std::vector<std::string>& args, int timeout_seconds = 120);

// The same launch, for a test to add its own environment and limits to.
ProcessCall capture_launch(const std::vector<std::string>& args, int timeout_seconds = 120);

// Runs the tool with a terminal as its standard output and error; gives
// what it wrote there, or "timed out". Once `interrupt_at` has been written
// (when not empty), the tool gets `signal_number` (SIGINT: as from Ctrl-C).
// A `tmpdir` given is its TMPDIR. The exit status of a run that a signal
// ended is minus the signal.
std::string run_on_terminal(const std::vector<std::string>& args, std::string interrupt_at = "",
                            int* exit_status = nullptr, int signal_number = SIGINT,
                            const std::string& tmpdir = "");

struct DecodedPng {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

DecodedPng read_png(const std::string& path);

bool file_exists(const std::string& path);
