// intro-capture as a maker runs it, in this process, on any command line
// that asks for little enough to draw (at most MAX_DRAWN frames, of them at
// most MAX_PNGS saved, MAX_VIDEO_LAST for a video, a WAV of the whole song
// or of at most MAX_WAV_SECONDS): its frames, GIF, WAV and video are written into
// a private folder, checked and removed. The input is the command line, split
// into arguments at NULs and newlines; the names given to --out and --video
// are kept, but inside the private folder. Arguments that start with '@'
// set up the folder instead: @out-file and @out-dangling (a file, or a link
// to nothing, where the --out folder goes), @out-under-file (a file where a
// folder above it goes), @name-taken and @name-dangling
// (the same where the video goes: it is replaced) and @frame-link (a link
// where the first frame saved goes, to a file that must stay as it is), and
// @folder-at-output a folder where the first file written goes; @interrupt
// alone sends the process SIGTERM as soon as the run has begun to write.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/pad.h"
#include "options.h"

int intro_capture_main(int argc, char** argv);

namespace {

// Past 600 frames the tool reports its progress.
constexpr long MAX_DRAWN = 640, MAX_PNGS = 24, MAX_VIDEO_LAST = 90;
constexpr double MAX_WAV_SECONDS = 3;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string private_dir;
bool name_too_long = false;  // a name that, inside the folder, would pass the system's limit

void remove_private() {
  std::error_code ec;
  std::filesystem::remove_all(private_dir, ec);
}

std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// A name given on the command line, as a file of the private folder.
std::string inside(const std::string& name) {
  std::string plain = name;
  for (char& c : plain)
    if (c == '/') c = '_';
  if (plain.size() > 200) name_too_long = true;
  return private_dir + "/run/n-" + plain;
}

// The words with every --out and --video value moved into the private
// folder, and an --out there when none is given.
std::vector<std::string> kept_inside(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  bool out_given = false, video_given = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool moved = false;
    for (const std::string name : {"--out", "--video"}) {
      if (w == name && i + 1 < words.size()) {
        out.push_back(w);
        out.push_back(words[++i].empty() ? "" : inside(words[i]));
        moved = true;
      } else if (w.compare(0, name.size() + 1, name + "=") == 0) {
        const std::string value = w.substr(name.size() + 1);
        out.push_back(name + "=" + (value.empty() ? "" : inside(value)));
        moved = true;
      }
      if (moved) {
        (name == "--out" ? out_given : video_given) = true;
        break;
      }
    }
    if (!moved) out.push_back(w);
  }
  if (!out_given && !video_given) {
    out.push_back("--out");
    out.push_back(private_dir + "/run/capture");
  }
  return out;
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t big_endian(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

uint32_t little_endian(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at + 3])) << 24 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
}

void check_png(const std::string& png, TvOutMode tv) {
  const uint32_t w = tv == TvOutMode::On240 || tv == TvOutMode::On288 ? 360 : 320;
  const uint32_t h = tv == TvOutMode::On288 ? 288 : 240;
  require(png.size() > 33 && png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
  require(png.compare(12, 4, "IHDR") == 0 && big_endian(png, 16) == w && big_endian(png, 20) == h);
  require(png.compare(png.size() - 8, 4, "IEND") == 0);  // whole, not cut
}

void check_wav(const std::string& wav, const CaptureOptions& o) {
  require(wav.size() >= 44 && wav.compare(0, 4, "RIFF") == 0 && wav.compare(8, 4, "WAVE") == 0);
  require(little_endian(wav, 4) == wav.size() - 8 && little_endian(wav, 40) == wav.size() - 44);
  if (!o.seconds_given) return;  // the whole song: as long as it plays
  const double frames = (wav.size() - 44) / 4.0, wanted = o.seconds * 22100;
  require(frames >= wanted - 1 && frames <= wanted + 1);
}

// The last frame shown: button 9 ends the intro right after its frame.
long last_shown(const CaptureOptions& o, long last) {
  for (const PadPress& p : o.presses)
    if (p.button == BUTTON_QUIT && p.frame < last) last = p.frame;
  return last;
}

void check_frames(const CaptureOptions& o, std::set<std::string>& files) {
  const long last = last_shown(o, last_frame_needed(o));
  for (long n = 0; n <= last; ++n) {
    if (!png_wanted(o, n)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05ld.png", n);
    const std::string path = o.out_dir + "/" + name;
    require(files.erase(path) == 1);
    check_png(contents(path), o.tv);
  }
  if (o.gif && last >= o.gif_range.first) {
    const std::string path = o.out_dir + "/scroller.gif";
    require(files.erase(path) == 1);
    require(contents(path).compare(0, 6, "GIF89a") == 0);
  }
  if (o.wav) {
    const std::string path = o.out_dir + "/music.wav";
    require(files.erase(path) == 1);
    check_wav(contents(path), o);
  }
}

// The first file the run writes.
std::string first_output(const CaptureOptions& o) {
  if (!o.video.empty()) return o.video;
  const long last = last_shown(o, last_frame_needed(o));
  for (long n = 0; n <= last; ++n)
    if (png_wanted(o, n)) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%05ld.png", n);
      return o.out_dir + name;
    }
  if (o.gif && last >= o.gif_range.first) return o.out_dir + "/scroller.gif";
  return o.wav ? o.out_dir + "/music.wav" : "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under TMPDIR, which the campaigns point at a folder they remove: a run
  // ended by a finding leaves its folder behind.
  const char* tmp = std::getenv("TMPDIR");
  std::string name =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-capture-XXXXXX";
  require(mkdtemp(name.data()) != nullptr);
  private_dir = name;
  std::atexit(remove_private);
  // The tool's reports go to a file of the run's own, read after each input.
  require(std::freopen((private_dir + "/stdout.txt").c_str(), "w+", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"intro-capture"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::set<std::string> where;
  for (auto w = words.begin() + 1; w != words.end();)
    if (w->size() > 1 && (*w)[0] == '@') {
      where.insert(*w);
      w = words.erase(w);
    } else {
      ++w;
    }
  const auto asked = [&](const char* control) { return where.count(control) == 1; };
  name_too_long = false;
  words = kept_inside(words);
  if (name_too_long) return 0;
  CaptureOptions o;
  std::string error;
  {
    std::vector<std::string> copy = words;
    std::vector<char*> argv = argv_of(copy);
    if (!parse_options(int(copy.size()), argv.data(), o, error) || o.help) {
      // Refused or only the help: nothing is written, and the status says which.
      const bool help = error.empty();
      std::vector<char*> again = argv_of(words);
      require(intro_capture_main(int(words.size()), again.data()) == (help ? 0 : 2));
      return 0;
    }
  }
  // Only what can be drawn quickly.
  if (!o.video.empty() ? o.video_range.last > MAX_VIDEO_LAST : last_frame_needed(o) > MAX_DRAWN)
    return 0;
  long pngs = 0;
  for (long n = 0; n <= last_frame_needed(o); ++n) pngs += png_wanted(o, n) ? 1 : 0;
  if (pngs > MAX_PNGS) return 0;
  if (o.wav && o.seconds_given && o.seconds > MAX_WAV_SECONDS) return 0;

  const std::string run = private_dir + "/run", target = private_dir + "/run/target";
  std::error_code ec;
  std::filesystem::remove_all(run, ec);
  std::filesystem::create_directory(run);
  const std::string& named = o.video.empty() ? o.out_dir : o.video;
  const bool under_file = o.video.empty() && asked("@out-under-file");
  const bool no_folder =
      o.video.empty() && (asked("@out-file") || asked("@out-dangling") || under_file);
  if (under_file) {
    // The folder's parent is a file.
    std::filesystem::remove(run, ec);
    std::ofstream(run) << "old";
  }
  const bool video = !o.video.empty();
  if (under_file) {
    // The file above stands for the folder.
  } else if (asked("@out-file") || (video && asked("@name-taken"))) {
    std::ofstream(named) << "old";
  } else if (asked("@out-dangling") || (video && asked("@name-dangling"))) {
    std::filesystem::create_symlink(private_dir + "/nowhere", named, ec);
  }
  const std::string first = first_output(o);
  if (asked("@frame-link") && o.video.empty() && !no_folder && first.size() > o.out_dir.size() &&
      first.compare(o.out_dir.size(), 7, "/frame-") == 0) {
    // A link where the first frame goes: replaced, its target untouched.
    std::filesystem::create_directories(o.out_dir, ec);
    std::ofstream(target) << "target";
    std::filesystem::create_symlink(target, first, ec);
  }
  const std::string blocked = asked("@folder-at-output") && !no_folder ? first : "";
  if (!blocked.empty()) {
    // A folder where the first file written goes: the run fails, and says so.
    std::filesystem::create_directories(blocked + "/inside", ec);
  }
  std::vector<char*> argv = argv_of(words);
  std::fflush(stdout);
  require(ftruncate(fileno(stdout), 0) == 0);
  std::rewind(stdout);
  // A kill as soon as the run has begun to write, as Ctrl-C would come.
  const bool interrupting = asked("@interrupt") && where.size() == 1;
  std::atomic<bool> running{interrupting};
  std::thread interrupter;
  if (interrupting)
    interrupter = std::thread([&running, &run] {
      for (std::error_code e; running; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        for (auto i = std::filesystem::recursive_directory_iterator(run, e);
             i != std::filesystem::recursive_directory_iterator(); i.increment(e))
          if (!i->is_directory(e)) {
            kill(getpid(), SIGTERM);
            return;
          }
    });
  // The tool catches Ctrl-C and kills for itself; libFuzzer's own handlers
  // are put back after it.
  struct sigaction fuzzer_int, fuzzer_term;
  sigaction(SIGINT, nullptr, &fuzzer_int);
  sigaction(SIGTERM, nullptr, &fuzzer_term);
  const int status = intro_capture_main(int(words.size()), argv.data());
  running = false;
  if (interrupter.joinable()) interrupter.join();
  sigaction(SIGINT, &fuzzer_int, nullptr);
  sigaction(SIGTERM, &fuzzer_term, nullptr);
  std::fflush(stdout);
  // What it says shows every name as a person reads it.
  const std::string report = contents(private_dir + "/stdout.txt");
  for (char c : report) require(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 0x7F));
  if (std::filesystem::exists(target)) require(contents(target) == "target");
  require(!std::filesystem::exists(private_dir + "/nowhere"));  // no link was followed
  std::filesystem::remove(target, ec);
  if (no_folder) {
    // No folder to write in: refused, with the file or link left as it was.
    require(status != 0);
    require(under_file           ? contents(run) == "old"
            : asked("@out-file") ? contents(named) == "old"
                                 : std::filesystem::is_symlink(named));
    std::filesystem::remove_all(run, ec);
    return 0;
  }
  if (!blocked.empty()) {
    require(status == 1 && std::filesystem::is_directory(blocked + "/inside"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run))
      require(entry.path().filename().string()[0] != '.');  // no part file left behind
    std::filesystem::remove_all(run, ec);
    return 0;
  }
  if (interrupting && status != 0) {
    // Ended by the kill: what was written is whole, nothing else is left.
    require(status == 1);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run)) {
      if (entry.is_directory()) continue;
      const std::string name = entry.path().filename().string();
      require(o.video.empty() && name.compare(0, 6, "frame-") == 0);
      check_png(contents(entry.path()), o.tv);
    }
    std::filesystem::remove_all(run, ec);
    return 0;
  }
  // A request the parser takes, into a folder of our own, is written.
  require(status == 0);
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run))
    if (!entry.is_directory()) files.insert(entry.path().string());
  if (!o.video.empty()) {
    require(files.erase(o.video) == 1);
    require(std::filesystem::is_regular_file(o.video) && std::filesystem::file_size(o.video) > 0);
  } else {
    check_frames(o, files);
  }
  require(files.empty());  // nothing else, and no part file left behind
  std::filesystem::remove_all(run, ec);
  return 0;
}
