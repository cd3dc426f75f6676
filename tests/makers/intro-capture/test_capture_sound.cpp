// intro-capture's soundtrack: a well-formed WAV in the intro's mixer format,
// of the length asked for or of the whole song once through as libmikmod
// plays it (up to its jump back), and holding real sound; under any folder
// name, and never half written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture_run.h"
#include "intro_state.h"
#include "music/driver_memory.h"
#include "music/music.h"

namespace {

struct Wav {
  std::string problem;  // empty when the file is a well-formed PCM WAV
  int format = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0, byte_rate = 0;
  std::vector<int16_t> samples;  // interleaved
};

uint32_t u32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

Wav read_wav(const std::string& path) {
  Wav w;
  const std::string b = read_file(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    w.problem = "no RIFF WAVE header";
    return w;
  }
  if (u32(b, 4) != b.size() - 8)
    w.problem = "RIFF size " + std::to_string(u32(b, 4)) + " for a file of " +
                std::to_string(b.size()) + " bytes";
  bool have_data = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = u32(b, at + 4);
    if (at + 8 + size > b.size()) {
      w.problem = "chunk " + id + " runs past the end";
      return w;
    }
    if (id == "fmt " && size >= 16) {
      w.format = u16(b, at + 8);
      w.channels = u16(b, at + 10);
      w.rate = u32(b, at + 12);
      w.byte_rate = u32(b, at + 16);
      w.block_align = u16(b, at + 20);
      w.bits = u16(b, at + 22);
    } else if (id == "data") {
      w.samples.resize(size / 2);
      std::memcpy(w.samples.data(), b.data() + at + 8, w.samples.size() * 2);
      have_data = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!have_data) w.problem = "no data chunk";
  return w;
}

double rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t v : samples) sum += static_cast<double>(v) * v;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double seconds_of(const Wav& w) {
  return static_cast<double>(w.samples.size()) / 2 / MIX_FREQUENCY;
}

// The intro's mixer format: 22100 Hz, 16-bit signed PCM, stereo.
void expect_intro_format(const Wav& w) {
  EXPECT_EQ(w.problem, "");
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 22100u);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.block_align, 4);
  EXPECT_EQ(w.byte_rate, 22100u * 4);
}

// About -50 dB below full scale: quieter than any part of a tune meant to be heard.
constexpr double RMS_FLOOR = 100;

// Runs the tool for its WAV in a folder of its own, removed afterwards.
Wav capture_wav(const std::vector<std::string>& extra) {
  const TempFolder dir;
  std::vector<std::string> args = {"--out", dir.path(), "--wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  const ProcessResult r = run_capture(args);
  EXPECT_TRUE(r.exited && r.exit_status == 0) << r.err;
  return read_wav(dir / "music.wav");
}

// The first sample frame after the embedded song's first jump back, as
// libmikmod's mixer counts it: chunks of one frame through the order position
// it jumps back from (its last), so that the jump shows in the chunk it
// falls in. -1 if it never does.
long loop_frame() {
  select_memory_driver();
  MikMod_RegisterLoader(&load_s3m);
  IntroState s{};
  s.assets = &EMBEDDED_ASSETS;
  init_music_and_load(s);
  if (s.module == nullptr) return -1;
  start_music(s);
  long frames = 0;
  const MemoryChunkSink count = [](const int16_t*, long n, void* to) {
    *static_cast<long*>(to) += n;
  };
  set_memory_output(MEMORY_CHUNK_MAX_FRAMES, count, &frames);
  const long bound = 1800L * MIX_FREQUENCY;
  while (Player_Active() && s.module->sngpos < s.module->numpos - 1 && frames < bound)
    update_music();
  set_memory_output(1, count, &frames);
  long found = -1;
  for (int order = s.module->sngpos; Player_Active() && frames < bound; order = s.module->sngpos) {
    const long before = frames;
    update_music();
    if (s.module->sngpos < order) {
      found = before;
      break;
    }
  }
  set_memory_output(MEMORY_CHUNK_MAX_FRAMES, nullptr, nullptr);
  shut_down_music(s);
  return found;
}

std::vector<std::string> sorted_files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Far more than any WAV these tests ask for: a run that writes without end
// is stopped by SIGXFSZ instead of filling the disk.
constexpr long FILE_SIZE_BOUND = 64L << 20;

}  // namespace

TEST(CaptureSound, TheFirstSecondsAreCutToTheSampleAndHoldMusic) {
  // 0.3 s is shorter than one of the disk writer's mixing chunks.
  for (double seconds : {0.3, 2.5, 7.0}) {
    SCOPED_TRACE(seconds);
    const Wav w = capture_wav({"--seconds", std::to_string(seconds)});
    expect_intro_format(w);
    EXPECT_NEAR(seconds_of(w), seconds, 0.001);
    EXPECT_GT(rms(w.samples), RMS_FLOOR);
  }
}

TEST(CaptureSound, TheWholeSoundtrackIsTheSongAsLibmikmodPlaysItAndStartsLikeTheCutOne) {
  const long song = loop_frame();
  ASSERT_GT(song, MIX_FREQUENCY) << "the embedded module does not play, or never jumps back";
  const Wav whole = capture_wav({});
  expect_intro_format(whole);
  // To the frame: not on to the end of the mixing chunk the jump falls in.
  EXPECT_EQ(static_cast<long>(whole.samples.size() / 2), song);
  EXPECT_GT(rms(whole.samples), RMS_FLOOR);

  const Wav start = capture_wav({"--seconds", "2"});
  ASSERT_EQ(start.samples.size(), static_cast<size_t>(2 * 2 * MIX_FREQUENCY));
  ASSERT_GE(whole.samples.size(), start.samples.size());
  EXPECT_TRUE(std::equal(start.samples.begin(), start.samples.end(), whole.samples.begin()))
      << "a shortened soundtrack must be the beginning of the whole one";
}

TEST(CaptureSound, AnyFolderNameGetsTheWavAndNoOtherFileIsTouched) {
  const Wav reference = capture_wav({"--seconds", "0.5"});
  ASSERT_EQ(reference.samples.size(), static_cast<size_t>(2 * std::lround(0.5 * MIX_FREQUENCY)));
  // libmikmod's driver options end a value at a comma: "file=a,b/music.wav" names "a".
  for (const std::string name : {"a,b", "x,file=y", ",", "with space", "semi;colon:quote'"}) {
    SCOPED_TRACE(name);
    const TempFolder dir;
    std::vector<std::string> expected = {name};
    const std::string before_comma = name.substr(0, name.find(','));
    if (before_comma != name && !before_comma.empty()) {
      write_file(dir / before_comma, "a file the maker keeps");
      expected.push_back(before_comma);
    }
    std::sort(expected.begin(), expected.end());
    ProcessCall launch = capture_launch({"--out", name, "--wav", "--seconds", "0.5"}, 60);
    launch.cwd = dir.path();
    launch.file_size_limit = FILE_SIZE_BOUND;
    const ProcessResult r = run_process(launch);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << (r.timed_out ? ", timed out" : "");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(sorted_files_in(dir.path()), expected);
    if (expected.size() > 1) {
      EXPECT_EQ(read_file(dir / before_comma), "a file the maker keeps");
    }
    EXPECT_EQ(sorted_files_in(dir / name), std::vector<std::string>{"music.wav"});
    const Wav w = read_wav(dir / name + "/music.wav");
    expect_intro_format(w);
    EXPECT_TRUE(w.samples == reference.samples) << "not the soundtrack written into a plain folder";
  }
}

TEST(CaptureSound, AnInterruptedWavKeepsTheFileThereAndLeavesNoPart) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const TempFolder dir;
    const TempFolder logs;
    std::filesystem::create_directory(dir / "out");
    const std::string wav = dir / "out/music.wav";
    write_file(wav, "an earlier take");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (std::freopen((logs / "err.txt").c_str(), "w", stderr) == nullptr ||
          std::freopen("/dev/null", "w", stdout) == nullptr) {
        _exit(126);
      }
      const rlimit limit{FILE_SIZE_BOUND, FILE_SIZE_BOUND};
      setrlimit(RLIMIT_FSIZE, &limit);
      execl(CAPTURE_BINARY, CAPTURE_BINARY, "--out", (dir / "out").c_str(), "--wav", "--seconds",
            "3600", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once the tool has begun writing (a new file beside the WAV, or the WAV itself).
    bool writing = false;
    for (int i = 0; i < 60000 && !writing; ++i) {
      writing = sorted_files_in(dir / "out").size() > 1 || read_file(wav) != "an earlier take";
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(writing) << "the tool wrote nothing in a minute";
    ASSERT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(logs / "err.txt").find("intro-capture: interrupted"), std::string::npos)
        << read_file(logs / "err.txt");
    EXPECT_EQ(sorted_files_in(dir / "out"), std::vector<std::string>{"music.wav"});
    EXPECT_EQ(read_file(wav), "an earlier take");
  }
}
