// intro-media as a maker runs it, in this process: a command line, its input
// file and the media folder's own files (background.bmp, font.bmp and
// message.txt, each there or not) from one input, run into a private
// folder. Reaches the commands' logic, the input reader, the preview with
// the folder's files read back, and the reports.
//
// The input is parts split at PART_MARK: the words of the command line
// (one a line: the command, then its options), the input file, then the
// folder's background.bmp, font.bmp and message.txt (an empty part: no
// such file). The folder is always the private one. Lines of the first part
// that start with '@' set up the files instead of being arguments:
// @stdin (the input given as "-"), @no-input, @input-folder, @input-huge
// (a sparse file past every reader's limit), @stdin-pipe (the input given
// as "-", through a pipe), @input-notdir (a name under a file),
// @empty-name, and for the folder @out-file, @out-dangling (a link to
// nothing), @out-under-file (a name under a file) and @out-nested (a folder
// two levels inside it, made by the tool); "@input-name NAME" and
// "@out-name NAME" give the input file and the folder names of their own,
// and "@folder-at NAME" puts a folder where the file NAME of the folder goes.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "options.h"

int intro_media_main(int argc, char** argv);

namespace {

const std::string PART_MARK = "\n--8<--\n";
const char* const FOLDER_FILES[] = {"background.bmp", "font.bmp", "message.txt"};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string private_dir;

void remove_private() {
  std::error_code ec;
  std::filesystem::remove_all(private_dir, ec);
}

std::vector<std::string> split(const std::string& text, const std::string& mark) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + mark.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> folder_contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_directory()) {
      files[entry.path().filename().string()] = "(a folder)";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The files each command writes, beside the preview.
std::set<std::string> written_by(const std::string& command) {
  if (command == "picture") return {"background.bmp", "preview.png"};
  if (command == "font") return {"font.bmp", "font-preview.png", "preview.png"};
  if (command == "message") return {"message.txt", "preview.png"};
  return {"music.s3m"};
}

// The most a command reads.
size_t limit_of(const std::string& command) {
  return command == "picture" ? MAX_PICTURE_BYTES
         : command == "font"  ? MAX_FONT_BYTES
         : command == "music" ? MAX_MODULE_BYTES
                              : MAX_TEXT_BYTES;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under TMPDIR, which the campaigns point at a folder they remove: a run
  // ended by a finding leaves its folder behind.
  const char* tmp = std::getenv("TMPDIR");
  std::string name =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-media-tool-XXXXXX";
  require(mkdtemp(name.data()) != nullptr);
  private_dir = name;
  std::atexit(remove_private);
  // The tool's reports go to a file of the run's own, read after each input.
  require(std::freopen((private_dir + "/stdout.txt").c_str(), "w+", stdout) != nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a pipe the tool stops reading ends its feeder
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      split(std::string(reinterpret_cast<const char*>(data), size), PART_MARK);
  if (parts.size() < 2) return 0;
  std::vector<std::string> words, where;
  for (const std::string& w : split(parts[0], "\n"))
    (w.size() > 1 && w[0] == '@' ? where : words).push_back(w);
  if (words.empty()) return 0;
  const auto asked = [&](const char* control) {
    return std::find(where.begin(), where.end(), control) != where.end();
  };
  // The names a maker gave, inside the private folder.
  std::string input_name = "input", folder_name = "media";
  for (const std::string& w : where)
    for (auto [prefix, name] :
         {std::pair{"@input-name ", &input_name}, {"@out-name ", &folder_name}})
      if (w.compare(0, std::strlen(prefix), prefix) == 0 && w.size() > std::strlen(prefix)) {
        *name = w.substr(std::strlen(prefix), 200);
        std::replace(name->begin(), name->end(), '/', '_');
        if (*name == "." || *name == "..") *name += '_';
      }
  if (input_name == folder_name || input_name == "stdout.txt" || folder_name == "stdout.txt")
    return 0;
  const std::string folder = private_dir + "/" + folder_name;
  std::string out = asked("@out-nested") ? folder + "/a/b" : folder;
  std::string input = private_dir + "/" + input_name;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(private_dir))
    if (entry.path().filename() != "stdout.txt") std::filesystem::remove_all(entry.path(), ec);
  const bool under_file = asked("@out-under-file");
  if (under_file) out = folder + "/a";
  if (asked("@out-file") || under_file) {
    put(folder, "not a folder");
  } else if (asked("@out-dangling")) {
    std::filesystem::create_symlink(private_dir + "/nowhere", folder, ec);
  } else {
    std::filesystem::create_directory(folder);
    for (size_t i = 0; i < 3 && i + 2 < parts.size(); ++i)
      if (!parts[i + 2].empty()) put(folder + "/" + FOLDER_FILES[i], parts[i + 2]);
  }
  if (asked("@input-notdir")) {
    put(input, "not a folder");
    input += "/input";
  } else if (asked("@input-folder")) {
    std::filesystem::create_directory(input);
  } else if (!asked("@no-input")) {
    put(input, parts[1]);
    // Past every reader's limit, without the bytes: the file is sparse.
    if (asked("@input-huge")) std::filesystem::resize_file(input, (size_t(257) << 20) + 1);
  }
  if (asked("@stdin")) {
    require(std::freopen(input.c_str(), "rb", stdin) != nullptr || !asked("@input-huge"));
    input = "-";
  }
  // Standard input a pipe, fed the input (past the command's limit with
  // @input-huge) by a thread of its own.
  const bool piped = asked("@stdin-pipe") && !asked("@stdin");
  int pipe_ends[2] = {-1, -1}, kept_stdin = -1;
  std::thread feeder;
  if (piped) {
    require(pipe(pipe_ends) == 0);
    kept_stdin = dup(0);
    require(dup2(pipe_ends[0], 0) == 0);
    close(pipe_ends[0]);
    std::string fed = parts[1];
    if (asked("@input-huge")) fed.resize(limit_of(words[0]) + 1);
    feeder = std::thread([fed = std::move(fed), end = pipe_ends[1]] {
      for (size_t at = 0; at < fed.size();) {
        const ssize_t n = write(end, fed.data() + at, fed.size() - at);
        if (n <= 0) break;  // the tool stopped reading
        at += size_t(n);
      }
      close(end);
    });
    input = "-";
  }
  if (asked("@empty-name")) input.clear();
  // A folder where one of the folder's files goes: a write there fails.
  std::string blocked;
  for (const std::string& w : where)
    if (w.compare(0, 11, "@folder-at ") == 0 && w.size() > 11) blocked = w.substr(11, 40);
  if (!blocked.empty()) {
    std::replace(blocked.begin(), blocked.end(), '/', '_');
    if (blocked == "." || blocked == "..") return 0;
    std::filesystem::create_directories(folder + "/" + blocked + "/inside", ec);
  }
  const std::map<std::string, std::string> before = folder_contents(out);

  std::vector<std::string> args = {"intro-media", words[0], input};
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--out") {
      ++i;  // the folder is always the private one
      continue;
    }
    args.push_back(words[i]);
  }
  args.push_back("--out");
  args.push_back(out);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  require(ftruncate(fileno(stdout), 0) == 0);
  std::rewind(stdout);
  // The tool catches Ctrl-C and kills for itself; libFuzzer's own handlers
  // are put back after it.
  struct sigaction fuzzer_int, fuzzer_term;
  sigaction(SIGINT, nullptr, &fuzzer_int);
  sigaction(SIGTERM, nullptr, &fuzzer_term);
  const int status = intro_media_main(int(args.size()), argv.data());
  sigaction(SIGINT, &fuzzer_int, nullptr);
  sigaction(SIGTERM, &fuzzer_term, nullptr);
  if (piped) {
    dup2(kept_stdin, 0);  // the pipe's reading end closes: the feeder stops
    close(kept_stdin);
    feeder.join();
  }
  std::fflush(stdout);
  require(status >= 0 && status <= 2);
  // What the tool was asked for, as its own parser reads the line.
  MediaOptions asked_for;
  std::string error;
  const bool parsed =
      parse_media_options(std::vector<std::string>(args.begin() + 1, args.end()), asked_for, error);
  require(parsed == (status != 2));
  const bool writes = parsed && !asked_for.help && !asked_for.preview;
  if (asked("@out-file") || asked("@out-dangling") || under_file) {
    // No folder to write in: refused, with the file or link left as it was.
    require(!writes || status == 1);
    require(asked("@out-file") || under_file ? std::filesystem::is_regular_file(folder)
                                             : std::filesystem::is_symlink(folder));
    return 0;
  }

  // What it says shows every name and text as a person reads it.
  std::ifstream report(private_dir + "/stdout.txt", std::ios::binary);
  for (std::istreambuf_iterator<char> c(report), end; c != end; ++c)
    require(*c == '\n' || (static_cast<unsigned char>(*c) >= 32 && *c != 0x7F));

  const std::map<std::string, std::string> after = folder_contents(out);
  const std::set<std::string> known = {"background.bmp", "font.bmp",         "message.txt",
                                       "music.s3m",      "font-preview.png", "preview.png"};
  for (const auto& [name, bytes] : after)  // no part file left
    require(known.count(name) == 1 || name == blocked);
  const std::set<std::string> own =
      writes ? written_by(asked_for.command) : std::set<std::string>{};
  // Only the command's own files may change, and nothing but them appear.
  for (const auto& [name, bytes] : after)
    if (own.count(name) == 0) require(before.count(name) == 1 && before.at(name) == bytes);
  for (const auto& [name, bytes] : before)
    if (own.count(name) == 0) require(after.count(name) == 1);
  if (status != 0 || !writes) return 0;
  const std::string& command = asked_for.command;
  const std::map<std::string, size_t> lengths = {
      {"picture", 77878}, {"font", 11958}, {"message", 823}};
  const std::string product = command == "picture"   ? "background.bmp"
                              : command == "font"    ? "font.bmp"
                              : command == "message" ? "message.txt"
                                                     : "music.s3m";
  require(after.count(product) == 1 && product != blocked);  // a file not written is said so
  if (lengths.count(command) == 1) require(after.at(product).size() == lengths.at(command));
  if (command == "message")
    for (char c : after.at(product)) require(c >= 32 && c <= 90);
  return 0;
}
