// intro-capture --video, read back with FFmpeg's own decoders: the lossless
// form against the PNG frames and the WAV of the same range, the shared forms
// within a stated quality and in sync with the music, and the refusals.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_run.h"
#include "video_decode.h"

namespace {

constexpr int RATE = 22100;
constexpr int FPS = 60;

long first_sample_of(long frame) { return (frame * RATE + FPS / 2) / FPS; }

std::string frame_file(const std::string& dir, long n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05ld.png", n);
  return dir + name;
}

std::string seconds_text(long frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9f", static_cast<double>(frames) / FPS);
  return text;
}

std::vector<int16_t> wav_samples(const std::string& path) {
  const std::string b = read_file(path);
  std::vector<int16_t> samples;
  if (b.size() < 44) return samples;
  samples.resize((b.size() - 44) / 2);
  std::memcpy(samples.data(), b.data() + 44, samples.size() * 2);
  return samples;
}

// Each pixel of the PNG as a k x k block.
std::vector<uint8_t> widened(const DecodedPng& png, int k) {
  std::vector<uint8_t> out(static_cast<size_t>(png.width) * k * png.height * k * 3);
  const size_t stride = static_cast<size_t>(png.width) * k * 3;
  for (int y = 0; y < png.height * k; ++y) {
    for (int x = 0; x < png.width * k; ++x) {
      std::memcpy(&out[y * stride + x * 3],
                  &png.rgb[(static_cast<size_t>(y / k) * png.width + x / k) * 3], 3);
    }
  }
  return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  return names;
}

void expect_success(const ProcessResult& r) {
  ASSERT_TRUE(r.exited) << "timed out: " << r.timed_out;
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// The PNG frames first..last of one set-up, in a folder of their own.
void capture_pngs(const std::string& dir, long first, long last,
                  const std::vector<std::string>& setup) {
  std::vector<std::string> args = {"--out", dir, "--frames",
                                   std::to_string(first) + "-" + std::to_string(last)};
  args.insert(args.end(), setup.begin(), setup.end());
  expect_success(run_capture(args));
}

struct LosslessCase {
  const char* what;
  long first, last;
  int scale;
  std::vector<std::string> setup;  // TV layout and presses
  long frames_expected;            // fewer when button 9 ends the intro
};

}  // namespace

TEST(CaptureVideo, TheLosslessFormHoldsThePngFramesAndTheWavExactly) {
  const LosslessCase cases[] = {
      {"the first second", 0, 59, 1, {}, 60},
      {"a TV layout moved, a later range, scale 2",
       10,
       39,
       2,
       {"--tv", "On288", "--press", "20:6,20:4,21:0"},
       30},
      {"button 9 ends it", 0, 59, 1, {"--press", "30:9"}, 31},
      {"button 9 right after the range's first frame", 30, 40, 1, {"--press", "30:9"}, 1},
  };
  for (const LosslessCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    const std::string out = dir / "video";
    const std::string pngs = dir / "png";
    std::filesystem::create_directory(out);
    std::vector<std::string> args = {
        "--video",  out + "/intro.mkv",
        "--scale",  std::to_string(c.scale),
        "--frames", std::to_string(c.first) + "-" + std::to_string(c.last)};
    args.insert(args.end(), c.setup.begin(), c.setup.end());
    const ProcessResult r = run_capture(args);
    expect_success(r);
    // Off a terminal there is no progress line; only the finished file is there.
    EXPECT_EQ(r.err.find("frame 1 of"), std::string::npos);
    EXPECT_EQ(files_in(out), std::vector<std::string>{"intro.mkv"});
    capture_pngs(pngs, c.first, c.last, c.setup);
    expect_success(
        run_capture({"--out", dir.path(), "--wav", "--seconds", seconds_text(c.last + 1)}));

    const DecodedVideo v = decode_video(out + "/intro.mkv", RATE);
    ASSERT_EQ(v.problem, "");
    EXPECT_EQ(v.video_codec, "h264");
    EXPECT_EQ(v.audio_codec, "flac");
    EXPECT_DOUBLE_EQ(v.frame_rate, FPS);
    ASSERT_EQ(static_cast<long>(v.pictures.size()), c.frames_expected);
    for (long i = 0; i < c.frames_expected; ++i) {
      EXPECT_EQ(v.picture_pts[i], i);
      const DecodedPng png = read_png(frame_file(pngs, c.first + i));
      ASSERT_TRUE(png.ok);
      ASSERT_EQ(v.width, png.width * c.scale);
      ASSERT_EQ(v.height, png.height * c.scale);
      EXPECT_TRUE(v.pictures[i] == widened(png, c.scale)) << "frame " << c.first + i << " differs";
    }
    const std::vector<int16_t> wav = wav_samples(dir / "music.wav");
    ASSERT_EQ(static_cast<long>(wav.size()), first_sample_of(c.last + 1) * 2);
    const std::vector<int16_t> wanted(
        wav.begin() + first_sample_of(c.first) * 2,
        wav.begin() + first_sample_of(c.first + c.frames_expected) * 2);
    EXPECT_EQ(v.sound_start_seconds, 0.0);
    EXPECT_TRUE(v.sound == wanted)
        << v.sound.size() / 2 << " sample frames, " << wanted.size() / 2 << " wanted";
  }
}

namespace {

struct SharedForm {
  const char* extension;
  const char* video_codec;
  const char* audio_codec;
  double min_psnr;  // dB, each frame against its PNG widened by 3
};

// The lag, in samples, at which `got` matches `wanted` best (mono sums).
long best_lag(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, long from,
              long length, long max_lag) {
  long best = 0;
  double best_sum = -1e300;
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    double sum = 0;
    for (long i = from; i < from + length; ++i) {
      const long j = i + lag;
      if (j < 0 || 2 * j + 1 >= static_cast<long>(got.size())) continue;
      sum += (static_cast<double>(wanted[2 * i]) + wanted[2 * i + 1]) *
             (static_cast<double>(got[2 * j]) + got[2 * j + 1]);
    }
    if (sum > best_sum) {
      best_sum = sum;
      best = lag;
    }
  }
  return best;
}

}  // namespace

TEST(CaptureVideo, TheSharedFormsAreCloseToThePngsAndTheirSoundStartsWithTheMusic) {
  const SharedForm forms[] = {{".mp4", "h264", "aac", 30}, {".webm", "vp9", "opus", 30}};
  constexpr long FRAMES = 120;
  const TempFolder dir;
  capture_pngs(dir / "png", 0, FRAMES - 1, {});
  expect_success(run_capture({"--out", dir.path(), "--wav", "--seconds", seconds_text(FRAMES)}));
  const std::vector<int16_t> wav = wav_samples(dir / "music.wav");
  for (const SharedForm& f : forms) {
    SCOPED_TRACE(f.extension);
    const std::string path = dir / (std::string("intro") + f.extension);
    expect_success(run_capture({"--video", path, "--frames", "0-" + std::to_string(FRAMES - 1)}));
    const DecodedVideo v = decode_video(path, RATE);
    ASSERT_EQ(v.problem, "");
    EXPECT_EQ(v.video_codec, f.video_codec);
    EXPECT_EQ(v.audio_codec, f.audio_codec);
    EXPECT_EQ(v.width, 960);  // the default scale, 3
    EXPECT_EQ(v.height, 720);
    EXPECT_DOUBLE_EQ(v.frame_rate, FPS);
    // The sound's last encoder block may reach a little past the last picture.
    EXPECT_NEAR(v.duration_seconds, 2.0, 0.05);
    ASSERT_EQ(static_cast<long>(v.pictures.size()), FRAMES);
    double worst = 99;
    for (long i = 0; i < FRAMES; ++i) {
      EXPECT_EQ(v.picture_pts[i], i);
      worst =
          std::min(worst, psnr(v.pictures[i], widened(read_png(frame_file(dir / "png", i)), 3)));
    }
    EXPECT_GE(worst, f.min_psnr);
    RecordProperty(std::string("worst_psnr") + f.extension, std::to_string(worst));

    // Where the sound sits against the WAV, counting the stated start time.
    const long start = std::lround(v.sound_start_seconds * RATE);
    const long lag = best_lag(v.sound, wav, 2000, RATE, 2 * RATE / FPS) + start;
    EXPECT_LT(std::labs(lag), RATE / FPS) << "the sound is " << lag << " samples off the pictures";
    EXPECT_NEAR(static_cast<double>(v.sound.size()) / 2 / RATE + v.sound_start_seconds, 2.0, 0.05);
  }
}

TEST(CaptureVideo, RefusalsSayWhyAndLeaveNothingBehind) {
  struct Refusal {
    std::vector<std::string> args;  // "@" stands for the test's folder
    int status;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"--video", "@/intro.avi"}, 2, "end it in .mp4, .webm or .mkv"},
      {{"--video", "@/intro"}, 2, "end it in .mp4, .webm or .mkv"},
      {{"--video", "@/missing/intro.mp4", "--frames", "0-9"},
       1,
       "cannot write @/missing/intro.mp4"},
      {{"--video", "@/folder.mp4", "--frames", "0-9"}, 1, "it is a folder"},
      {{"--video", "@/intro.mp4", "--scale", "5"}, 2, "scale of 1 to 4"},
      {{"--video", "@/intro.mp4", "--scale", "0"}, 2, "scale of 1 to 4"},
      {{"--video", "@/intro.mp4", "--gif", "0-9"}, 2, "--gif is for the PNG"},
      {{"--video", "@/intro.mp4", "--frames", "0-9,20-29"}, 2, "one range"},
      {{"--video", "@/intro.mp4", "--frames", "0-9", "--seconds", "2"}, 2, "not both"},
      {{"--scale", "2", "--frames", "0"}, 2, "--scale needs --video"},
  };
  for (const Refusal& c : refusals) {
    const TempFolder dir;
    std::filesystem::create_directory(dir / "folder.mp4");
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a[0] == '@') a = dir.path() + a.substr(1);
      args.push_back(a);
    }
    SCOPED_TRACE(args[1]);
    const ProcessResult r = run_capture(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    std::string says = c.says;
    if (says.find('@') != std::string::npos) says.replace(says.find('@'), 1, dir.path());
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"folder.mp4"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.mp4"));
  }
}

TEST(CaptureVideo, OnATerminalAProgressLineGivesTheFramesDoneAndTheTimeLeft) {
  const TempFolder dir;
  const std::string text =
      run_on_terminal({"--video", dir / "intro.mp4", "--frames", "0-179", "--scale", "1"});
  for (const char* part : {"\rintro-capture: frame 60 of 180, about ",
                           "\rintro-capture: frame 180 of 180, about 0 s left"}) {
    EXPECT_NE(text.find(part), std::string::npos) << text;
  }
  EXPECT_TRUE(file_exists(dir / "intro.mp4"));
}

TEST(CaptureVideo, AnInterruptedVideoLeavesNoFileBehind) {
  // A range whose whole soundtrack would take minutes and gigabytes to make.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const TempFolder dir;
    const TempFolder tmp;
    int status = 0;
    const std::string text =
        run_on_terminal({"--video", dir / "intro.mkv", "--frames", "0-999999", "--scale", "1"},
                        "frame 60 of 1000000", &status, signal_number, tmp.path());
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("intro-capture: interrupted"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
}

namespace {

// Far more than any video or WAV these tests ask for: a run that writes
// without end is stopped by SIGXFSZ instead of filling the disk.
constexpr long FILE_SIZE_BOUND = 64L << 20;

// The WAV of frames 0..frames-1, as the tool writes it.
std::vector<int16_t> soundtrack_of(long frames) {
  const TempFolder dir;
  expect_success(run_capture({"--out", dir.path(), "--wav", "--seconds", seconds_text(frames)}));
  return wav_samples(dir / "music.wav");
}

}  // namespace

TEST(CaptureVideo, NeedsNoTemporaryFolderWhateverItsName) {
  constexpr long FRAMES = 30;
  const std::vector<int16_t> wav = soundtrack_of(FRAMES);
  ASSERT_EQ(static_cast<long>(wav.size()), first_sample_of(FRAMES) * 2);
  struct Case {
    const char* what;
    const char* tmpdir;  // under the test's folder
    bool made;           // a folder of that name is there
  };
  // libmikmod's driver options end a value at a comma: "file=DIR/t,u/..." names "DIR/t".
  const Case cases[] = {{"a comma in its name", "t,u", true},
                        {"a folder that is not there", "missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir;
    std::filesystem::create_directory(dir / "out");
    write_file(dir / "t", "a file the maker keeps");
    if (c.made) std::filesystem::create_directory(dir / c.tmpdir);
    ProcessCall launch = capture_launch({"--video", dir / "out/intro.mkv", "--frames",
                                         "0-" + std::to_string(FRAMES - 1), "--scale", "1"},
                                        60);
    launch.env.emplace_back("TMPDIR", dir / c.tmpdir);
    launch.file_size_limit = FILE_SIZE_BOUND;
    const ProcessResult r = run_process(launch);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << (r.timed_out ? ", timed out" : "");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "t"), "a file the maker keeps");
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_empty(dir / c.tmpdir));
    }
    EXPECT_EQ(files_in(dir / "out"), std::vector<std::string>{"intro.mkv"});
    const DecodedVideo v = decode_video(dir / "out/intro.mkv", RATE);
    ASSERT_EQ(v.problem, "");
    EXPECT_EQ(static_cast<long>(v.pictures.size()), FRAMES);
    EXPECT_TRUE(v.sound == wav) << v.sound.size() / 2 << " sample frames, " << wav.size() / 2
                                << " wanted";
  }
}

TEST(CaptureVideo, AnyFileNameTheMakerTypesIsWritten) {
  // Relative to the folder the tool runs in; FFmpeg reads "NAME:" as a protocol.
  for (const std::string name : {"a:b.mkv", "pipe:1.mkv", "file,x=y.mp4", "x:y/intro.webm"}) {
    SCOPED_TRACE(name);
    const TempFolder dir;
    const std::string folder =
        name.find('/') == std::string::npos ? "" : name.substr(0, name.find('/'));
    if (!folder.empty()) std::filesystem::create_directory(dir / folder);
    ProcessCall launch = capture_launch({"--video", name, "--frames", "0-9", "--scale", "1"}, 60);
    launch.cwd = dir.path();
    launch.file_size_limit = FILE_SIZE_BOUND;
    const ProcessResult r = run_process(launch);
    expect_success(r);
    EXPECT_EQ(r.out.find("\n"), r.out.size() - 1) << "one line of summary: " << r.out;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{folder.empty() ? name : folder});
    const DecodedVideo v = decode_video(dir / name, RATE);
    ASSERT_EQ(v.problem, "");
    EXPECT_EQ(v.pictures.size(), 10u);
  }
}

// Names up to the longest a folder takes, though the hidden part name
// beside them would be longer.
TEST(CaptureVideo, ANameOfTheLongestLengthIsWritten) {
  for (const size_t length : {243, 250, 255}) {
    SCOPED_TRACE(length);
    const TempFolder dir;
    const std::string name = std::string(length - 4, 'v') + ".mkv";
    ProcessCall launch = capture_launch({"--video", name, "--frames", "0-4", "--scale", "1"}, 60);
    launch.cwd = dir.path();
    launch.file_size_limit = FILE_SIZE_BOUND;
    const ProcessResult r = run_process(launch);
    expect_success(r);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{name});
  }
}

TEST(CaptureVideo, AVideoOfNoFrameIsRefusedAndTheFileThereKept) {
  struct Case {
    const char* extension;
    const char* frames;
    const char* press;
  };
  // Button 9 after a frame before the range's first: the intro ends before the video starts.
  const Case cases[] = {{".mkv", "30", "10:9"},
                        {".mp4", "30", "10:9"},
                        {".webm", "30", "10:9"},
                        {".mkv", "30-40", "29:9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " --frames " + c.frames + " --press " + c.press);
    const TempFolder dir;
    const std::string name = std::string("intro") + c.extension;
    write_file(dir / name, "an earlier video");
    const ProcessResult r = run_capture(
        {"--video", dir / name, "--scale", "1", "--frames", c.frames, "--press", c.press});
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("the video would hold no frame"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(read_file(dir / name), "an earlier video");
  }
}

TEST(CaptureVideo, ButtonNineEndsTheSoundWhereItEndsTheIntroWhateverTheRange) {
  struct Case {
    const char* frames;
    const char* press;
    long first, quit;  // the range's first frame, the frame button 9 follows
  };
  const Case cases[] = {{"0-999999", "170:9", 0, 170}, {"600-999999", "700:9", 600, 700}};
  const std::vector<int16_t> wav = soundtrack_of(701);
  ASSERT_EQ(static_cast<long>(wav.size()), first_sample_of(701) * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const TempFolder dir;
    const ProcessResult r = run_capture(
        {"--video", dir / "intro.mkv", "--frames", c.frames, "--press", c.press, "--scale", "1"});
    expect_success(r);
    // The soundtrack of the whole range would be 1.5 GB; a chunk of it is 32 KB.
    EXPECT_LT(r.peak_memory_kb, 600L * 1024) << "the sound is not made as the frames are";
    RecordProperty(std::string("peak_memory_kb_") + c.frames, std::to_string(r.peak_memory_kb));
    const DecodedVideo v = decode_video(dir / "intro.mkv", RATE);
    ASSERT_EQ(v.problem, "");
    EXPECT_EQ(static_cast<long>(v.pictures.size()), c.quit - c.first + 1);
    const std::vector<int16_t> wanted(wav.begin() + first_sample_of(c.first) * 2,
                                      wav.begin() + first_sample_of(c.quit + 1) * 2);
    EXPECT_TRUE(v.sound == wanted)
        << v.sound.size() / 2 << " sample frames, " << wanted.size() / 2 << " wanted";
  }
}
