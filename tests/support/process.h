// Runs a program in a child process for the tests: its own folder and
// environment, standard output and error captured through pipes, killed if
// it outlives its time limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  bool exited = false;   // ended by itself (not killed)
  int exit_status = -1;  // when exited
  bool timed_out = false;
  int signal = 0;           // the signal that ended it, when one did
  long peak_memory_kb = 0;  // its largest resident size
  std::string out;
  std::string err;
};

struct ProcessCall {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::vector<std::string> unset_env;
  std::string cwd;
  int timeout_seconds = 60;
  long file_size_limit = 0;  // bytes a file of the child may grow to (SIGXFSZ past it); 0: none
};

ProcessResult run_process(const ProcessCall& launch);

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes, whether the test passed or failed.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // A path inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& text, bool executable = false);
std::string read_file(const std::string& path);
