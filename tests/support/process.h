// Runs a program in a child process for the tests: its own folder and
// environment, standard output and error captured through pipes, killed if
// it outlives its time limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  bool exited = false;    // ended by itself (not killed)
  int exit_status = -1;   // when exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ProcessSpec {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::vector<std::string> unset_env;
  std::string cwd;
  int timeout_seconds = 60;
};

ProcessResult run_process(const ProcessSpec& launch);

// A fresh empty folder under the system's temporary folder.
std::string make_temp_dir();
void write_file(const std::string& path, const std::string& text, bool executable = false);
std::string read_file(const std::string& path);
