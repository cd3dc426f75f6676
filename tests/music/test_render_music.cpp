// render_music, the generators' listening tool: it stops where the song
// first jumps back (the project's module loops), and refuses a length that a
// WAV file cannot state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "music_measure.h"
#include "support/process.h"

namespace {

ProcessResult render(const std::vector<std::string>& args) {
  ProcessCall launch;
  launch.argv = {RENDER_MUSIC};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.timeout_seconds = 120;
  // Far more than the song's one pass, far less than a runaway render.
  launch.file_size_limit = 200L << 20;
  return run_process(launch);
}

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
  return v;
}

// Seconds of sound in a WAV of the intro's form, from its size and from its header.
void expect_wav_seconds(const std::string& wav, double seconds, double within) {
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44) << "the header states the data's size";
  EXPECT_NEAR(double(wav.size() - 44) / 4 / kMixRate, seconds, within);
}

TEST(RenderMusic, WithoutALimitTheLoopingSongStopsAtItsJumpBack) {
  const std::string song = read_file(MUSIC_FILE);
  Render pass;
  std::string error;
  ASSERT_TRUE(
      render_module(std::vector<uint8_t>(song.begin(), song.end()), 600, 0, -1, false, pass, error))
      << error;
  ASSERT_GT(pass.loop_at, 0) << "the project's song loops";
  const TempFolder dir;
  const ProcessResult r = render({MUSIC_FILE, dir / "song.wav"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("song jumped back"), std::string::npos) << r.out;
  // The disk writer mixes in chunks of 8192 sample frames (0.37 s).
  expect_wav_seconds(read_file(dir / "song.wav"), pass.loop_at, 0.4);
}

TEST(RenderMusic, ALimitIsKeptAndOneAWavCannotHoldIsRefused) {
  const TempFolder dir;
  const ProcessResult ten = render({MUSIC_FILE, dir / "ten.wav", "10"});
  ASSERT_EQ(ten.exit_status, 0) << ten.err;
  EXPECT_NE(ten.out.find("stopped at limit"), std::string::npos) << ten.out;
  expect_wav_seconds(read_file(dir / "ten.wav"), 10, 0.4);
  struct {
    const char* limit;
    const char* says;
  } refused[] = {
      {"50000", "a WAV file holds at most "}, {"1e9", "a WAV file holds at most"},
      {"0", "bad seconds limit '0'"},         {"ten", "bad seconds limit 'ten'"},
      {"10s", "bad seconds limit '10s'"},
  };
  for (const auto& c : refused) {
    const ProcessResult r = render({MUSIC_FILE, dir / "no.wav", c.limit});
    EXPECT_EQ(r.exit_status, 2) << c.limit;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.limit << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "no.wav")) << c.limit;
  }
  // 4 GB of 16-bit stereo at the intro's rate is 13.5 hours.
  const ProcessResult r = render({MUSIC_FILE, dir / "no.wav", "50000"});
  const size_t at = r.err.find("at most ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const double most = std::atof(r.err.c_str() + at + 8);
  EXPECT_LE(most, (4294967295.0 - 44) / 4 / kMixRate);
  EXPECT_GE(most, 13 * 3600);
}

}  // namespace
