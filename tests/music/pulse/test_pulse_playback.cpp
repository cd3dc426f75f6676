// Playback to a real PulseAudio server (a private one with a null sink, which
// consumes sound at a sound card's pace), driven like the intro: the module
// player updated once per frame from a busy-waiting 60 Hz pacer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/pacer.h"
#include "music/driver_pulse.h"
#include "music/drivers.h"
#include "music/music.h"
#include "pulse_server.h"

namespace {

constexpr double BYTES_PER_SECOND = MIX_FREQUENCY * 4.0;  // 16-bit stereo

int thread_count() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

double song_seconds(const MODULE* module) { return module->sngtime / 1024.0; }

// What a stretch of frames looked like from the frame loop.
struct FrameRun {
  double seconds = 0;             // first update's start to last update's end
  std::vector<double> update_ms;  // each MikMod_Update
  std::vector<double> start_s;    // each update's start, from the first one's
};

// How much longer than `limit` the gaps between updates were, in all: with
// every core busy the frame loop is late now and then, and what the driver
// does in one update is bounded.
double excess_gaps(const FrameRun& run, double limit) {
  double excess = 0;
  for (size_t i = 1; i < run.start_s.size(); ++i) {
    const double gap = run.start_s[i] - run.start_s[i - 1];
    if (gap > limit) excess += gap - limit;
  }
  return excess;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

class LiveServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!start_pulse_server(server_, why)) FAIL() << why;
    setenv("PULSE_SERVER", pulse_server_address(server_).c_str(), 1);
    md_device = 0;
    register_output_drivers(OSS_OPTIONS);
    MikMod_RegisterLoader(&load_s3m);
    s_.assets = &EMBEDDED_ASSETS;
  }
  void TearDown() override {
    shut_down_music(s_);
    stop_pulse_server(server_);
    unsetenv("PULSE_SERVER");
  }

  // The intro's own start: mixer settings, detection, the embedded module.
  void start_intro_music() {
    if (drv_oss.IsPresent()) GTEST_SKIP() << "this machine has an OSS device, which comes first";
    init_music_and_load(s_);
    ASSERT_TRUE(s_.music_ready) << MikMod_strerror(MikMod_errno);
    ASSERT_EQ(md_driver, &drv_pulseframe) << "picked " << md_driver->Name;
    ASSERT_NE(s_.module, nullptr);
    start_music(s_);
    pacer_start(s_.pacer);
  }

  FrameRun play_frames(int frames) {
    FrameRun run;
    run.update_ms.reserve(frames);
    using Clock = std::chrono::steady_clock;
    Clock::time_point first{};
    for (int i = 0; i < frames; ++i) {
      pacer_wait(s_.pacer);
      const Clock::time_point start = Clock::now();
      if (i == 0) first = start;
      run.start_s.push_back(std::chrono::duration<double>(start - first).count());
      MikMod_Update();
      const Clock::time_point end = Clock::now();
      run.update_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      run.seconds = std::chrono::duration<double>(end - first).count();
    }
    return run;
  }

  PulseServer server_;
  IntroState s_{};
};

TEST_F(LiveServer, PlaysAtThePaceOfRealTimeOnTheCallersThread) {
  const int threads_before = thread_count();
  ASSERT_GE(threads_before, 1);
  start_intro_music();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(pulse_driver_status().streaming);

  const FrameRun first_half = play_frames(75);
  const uint64_t written_at_half = pulse_driver_status().bytes_written;
  const FrameRun second_half = play_frames(75);
  FrameRun run = first_half;
  run.seconds += second_half.seconds;
  run.update_ms.insert(run.update_ms.end(), second_half.update_ms.begin(),
                       second_half.update_ms.end());
  const PulseStatus status = pulse_driver_status();
  const double real_time_bytes = run.seconds * BYTES_PER_SECOND;
  std::printf(
      "%.3f s: %llu bytes written (%.0f bytes/s), queue %u, request %u, prebuffer %u, "
      "%u underflows; updates: median %.3f ms, 95%% %.3f ms, max %.3f ms\n",
      run.seconds, static_cast<unsigned long long>(status.bytes_written),
      status.bytes_written / run.seconds, status.target_length, status.request_size,
      status.prebuffer, status.underflows, percentile(run.update_ms, 0.5),
      percentile(run.update_ms, 0.95), percentile(run.update_ms, 1.0));

  EXPECT_FALSE(status.failed);
  // What is played plus at most the queue: never more than real time allows.
  // (A server starved of the processor plays less, so no lower bound in time.)
  EXPECT_LT(status.bytes_written, 1.1 * real_time_bytes + status.target_length);
  // The server's requests are answered all along, not only the first fill.
  EXPECT_GT(status.bytes_written - written_at_half, status.request_size);
  // All of it was mixed from the song, which moved on by as much.
  EXPECT_NEAR(song_seconds(s_.module), status.bytes_written / BYTES_PER_SECOND, 0.1);
  EXPECT_EQ(thread_count(), threads_before) << "the driver must not start threads";
}

// While the song is paused the stream is kept fed with silence at the same
// pace, and the song stands still.
TEST_F(LiveServer, APausedSongFeedsSilenceAtTheSamePace) {
  start_intro_music();
  if (HasFatalFailure() || IsSkipped()) return;
  play_frames(30);
  Player_TogglePause();
  const double song_at_pause = song_seconds(s_.module);
  const uint64_t bytes_at_pause = pulse_driver_status().bytes_written;

  const FrameRun run = play_frames(90);
  const PulseStatus status = pulse_driver_status();
  const double written = static_cast<double>(status.bytes_written - bytes_at_pause);
  EXPECT_GT(written, status.request_size) << "the stream is kept fed while paused";
  EXPECT_LT(written, 1.15 * run.seconds * BYTES_PER_SECOND + status.request_size);
  EXPECT_NEAR(song_seconds(s_.module), song_at_pause, 0.05);
}

// A server that dies mid-song: the driver notices, stops writing, never
// blocks, and the song keeps its pace in silence until the intro ends.
TEST_F(LiveServer, GoesSilentWhenTheServerDies) {
  start_intro_music();
  if (HasFatalFailure() || IsSkipped()) return;
  play_frames(30);
  kill_pulse_server(server_);
  const double song_at_loss = song_seconds(s_.module);

  const FrameRun first = play_frames(2);
  const uint64_t bytes_after_loss = pulse_driver_status().bytes_written;
  const FrameRun run = play_frames(60);
  const PulseStatus status = pulse_driver_status();
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.bytes_written, bytes_after_loss);
  // Each update mixes at most the driver's buffer (a stall is skipped, not
  // caught up), so the song falls behind the clock by what the gaps between
  // updates exceeded that by.
  const double moved = song_seconds(s_.module) - song_at_loss;
  const double buffer_seconds = std::max<double>(status.target_length, 8192) / BYTES_PER_SECOND;
  const double skipped = excess_gaps(first, buffer_seconds) + excess_gaps(run, buffer_seconds);
  EXPECT_LT(moved, first.seconds + run.seconds + 0.15);
  EXPECT_GT(moved, first.seconds + run.seconds - skipped - 0.15)
      << skipped << " s skipped in stalls";
}

// The fragment options reach the server. It refills a fragment at a time, as
// asked; the queue it keeps on our side is what remains of count fragments
// once its own latency is taken off (the whole of the latency stays about
// count fragments, as on the OSS device), never less than two fragments.
struct GrantCase {
  const char* options;
  uint32_t request_size;
  uint32_t target_length;
};

void PrintTo(const GrantCase& c, std::ostream* os) { *os << '"' << c.options << '"'; }

class GrantedQueue : public LiveServer, public ::testing::WithParamInterface<GrantCase> {};

TEST_P(GrantedQueue, FollowsTheFragmentOptions) {
  const GrantCase& c = GetParam();
  md_mixfreq = MIX_FREQUENCY;
  md_mode = MIX_MODE;
  drv_pulseframe.CommandLine(c.options);
  ASSERT_EQ(drv_pulseframe.Init(), 0);
  const PulseStatus status = pulse_driver_status();
  drv_pulseframe.Exit();
  std::printf("%s: granted queue %u, request %u, prebuffer %u\n", c.options, status.target_length,
              status.request_size, status.prebuffer);
  EXPECT_EQ(status.request_size, c.request_size);
  EXPECT_GE(status.target_length, 2 * c.request_size);
  EXPECT_LE(status.target_length, c.target_length + c.target_length / 50);
  EXPECT_EQ(status.prebuffer, c.request_size);
}

INSTANTIATE_TEST_SUITE_P(Table, GrantedQueue,
                         ::testing::Values(GrantCase{"buffer=12,count=2", 4096, 8192},
                                           GrantCase{"buffer=13,count=3", 8192, 24576},
                                           GrantCase{"buffer=11,count=8", 2048, 16384}));

}  // namespace
