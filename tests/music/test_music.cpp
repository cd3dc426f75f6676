// Module playback: the reader over an SDL stream, loading the embedded module
// with 16 voices, and what libmikmod makes of it through its disk writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "music/music.h"
#include "support/process.h"

namespace {

// Ten bytes, of which the reader sees the last seven: the module starts at 3.
const unsigned char STREAM_BYTES[] = {'x', 'x', 'x', 'A', 'B', 'C', 'D', 'E', 'F', 'G'};

struct ReaderOnStream {
  ReaderOnStream() {
    stream = SDL_RWFromConstMem(STREAM_BYTES, sizeof STREAM_BYTES);
    SDL_RWseek(stream, 3, SEEK_SET);
    init_module_reader(reader, stream);
  }
  ~ReaderOnStream() { SDL_RWclose(stream); }
  MREADER* r() { return &reader.core; }
  SDL_RWops* stream;
  RwModuleReader reader;
};

}  // namespace

TEST(ModuleReader, BoundsComeFromTheStreamPosition) {
  ReaderOnStream s;
  EXPECT_EQ(s.reader.start, 3);
  EXPECT_EQ(s.reader.end, 10);
  EXPECT_EQ(SDL_RWtell(s.stream), 3) << "the reader leaves the stream at the module's start";
  EXPECT_EQ(s.r()->Tell(s.r()), 0);
}

TEST(ModuleReader, SeekTellGetReadAndEof) {
  ReaderOnStream s;
  MREADER* r = s.r();
  EXPECT_EQ(r->Seek(r, 0, SEEK_SET), 0);
  EXPECT_EQ(r->Tell(r), 0);
  EXPECT_EQ(r->Get(r), 'A');
  EXPECT_EQ(r->Seek(r, 2, SEEK_CUR), 0);
  EXPECT_EQ(r->Get(r), 'D');
  char two[2];
  EXPECT_TRUE(r->Read(r, two, 2));
  EXPECT_EQ(std::string(two, 2), "EF");
  EXPECT_FALSE(r->Eof(r));
  EXPECT_FALSE(r->Read(r, two, 2)) << "only one byte is left: no whole block";
  EXPECT_EQ(r->Seek(r, -1, SEEK_END), 0);
  EXPECT_EQ(r->Get(r), 'G');
  EXPECT_TRUE(r->Eof(r));
  EXPECT_EQ(r->Get(r), -1) << "nothing left to read";
  EXPECT_TRUE(r->Eof(r));
}

TEST(ModuleReader, SeeksBeforeTheModuleFail) {
  struct Case {
    long offset;
    int whence;
  };
  for (const Case& c : {Case{-1, SEEK_SET}, Case{-4, SEEK_CUR}, Case{-100, SEEK_END}}) {
    ReaderOnStream s;
    EXPECT_NE(s.r()->Seek(s.r(), c.offset, c.whence), 0) << c.offset << " from " << c.whence;
  }
}

namespace {

// The library keeps its drivers and loaders in lists that a second
// registration of the same record turns into a cycle: register once per
// process, and choose the driver for each test by its alias.
void use_driver(const char* alias) {
  static bool registered = false;
  if (!registered) {
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterDriver(&drv_wav);
    MikMod_RegisterLoader(&load_s3m);
    registered = true;
  }
  md_device = static_cast<UWORD>(MikMod_DriverFromAlias(alias));
  ASSERT_GT(md_device, 0) << alias;
}

// Library set up with the silent driver, as on a machine without sound.
class SilentLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    use_driver("nosound");
    state.assets = &EMBEDDED_ASSETS;
  }
  void TearDown() override { shut_down_music(state); }
  IntroState state{};
};

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
  double seconds() const { return double(samples.size()) / channels / rate; }
};

Wav read_wav(const std::string& path) {
  const std::string bytes = read_file(path);
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return wav;
  auto u16 = [&](size_t at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
  wav.channels = u16(22);
  wav.rate = u16(24) | u16(26) << 16;
  wav.bits = u16(34);
  wav.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

double rms_dbfs(const std::vector<int16_t>& samples, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < samples.size(); ++i)
    sum += double(samples[i]) * samples[i];
  return 10 * std::log10(sum / count / (32768.0 * 32768.0) + 1e-20);
}

// One pass of the scroll message: 823 characters, 20 frames each at 60 frames/s.
constexpr double PASS_SECONDS = 823 * 20 / 60.0;

struct Rendered {
  Wav wav;
  double jump_from = -1;  // song time of the first jump back, within one update
  double jump_to_update = -1;
  int jump_target = -1;  // order position it went to
  bool still_playing = false;
  double song_seconds = 0;
};

// Renders `assets`' module through the disk writer with the intro's
// settings, feeding it as the frame loop does, until the song ends or
// `seconds` of song time have passed; then `extra_updates` more update_music()
// calls.
Rendered render(const EmbeddedAssets& assets, double seconds, int extra_updates = 0) {
  const TempFolder folder;
  const std::string path = folder / "music.wav";
  Rendered out;
  IntroState s{};
  s.assets = &assets;
  use_driver("wav");
  drv_wav.CommandLine(("file=" + path).c_str());
  init_music_and_load(s);
  EXPECT_TRUE(s.music_ready);
  EXPECT_NE(s.module, nullptr);
  start_music(s);
  if (s.module != nullptr) {
    int last_pos = 0;
    double last_time = 0;
    while (Player_Active() && s.module->sngtime / 1024.0 < seconds) {
      update_music();
      if (s.module->sngpos < last_pos && out.jump_target < 0) {
        out.jump_from = last_time;
        out.jump_to_update = s.module->sngtime / 1024.0;
        out.jump_target = s.module->sngpos;
      }
      last_pos = s.module->sngpos;
      last_time = s.module->sngtime / 1024.0;
    }
    out.song_seconds = s.module->sngtime / 1024.0;
  }
  out.still_playing = Player_Active();
  for (int i = 0; i < extra_updates; ++i) update_music();
  stop_music(s);
  shut_down_music(s);
  out.wav = read_wav(path);
  return out;
}

// The embedded module with its order list cut after the first pattern: a
// song without a jump back, which ends.
std::vector<unsigned char> first_pattern_only() {
  std::vector<unsigned char> bytes(EMBEDDED_ASSETS.music.bytes,
                                   EMBEDDED_ASSETS.music.bytes + EMBEDDED_ASSETS.music.size);
  const int orders = bytes[32] | bytes[33] << 8;
  for (int i = 1; i < orders; ++i) bytes[96 + i] = 255;
  return bytes;
}

}  // namespace

TEST_F(SilentLibrary, EmbeddedModuleLoadsThroughTheReaderWithSixteenVoices) {
  init_music_and_load(state);
  ASSERT_TRUE(state.music_ready);
  ASSERT_NE(state.module, nullptr);
  EXPECT_GT(state.module->numchn, 0);
  EXPECT_LE(state.module->numchn, 16);
  EXPECT_GT(state.module->numpos, 0);
  EXPECT_EQ(md_mixfreq, 22100);
  EXPECT_EQ(md_mode & 0x000F, 0x000B);
  start_music(state);
  EXPECT_TRUE(Player_Active());
  stop_music(state);
  EXPECT_EQ(state.module, nullptr);
  EXPECT_FALSE(Player_Active());
  stop_music(state);  // a second stop finds nothing to free
}

TEST_F(SilentLibrary, DamagedModuleLeavesTheIntroSilentNotBroken) {
  std::vector<unsigned char> damaged(EMBEDDED_ASSETS.music.bytes,
                                     EMBEDDED_ASSETS.music.bytes + EMBEDDED_ASSETS.music.size);
  std::memset(damaged.data() + 44, 'X', 4);
  EmbeddedAssets assets = EMBEDDED_ASSETS;
  assets.music = EmbeddedBlob{damaged.data(), damaged.size()};
  state.assets = &assets;
  init_music_and_load(state);
  EXPECT_EQ(state.module, nullptr);
  start_music(state);
  EXPECT_FALSE(Player_Active());
  update_music();
  stop_music(state);
}

TEST(MusicRender, FirstSecondsAreRealSoundAtTheMixerSettings) {
  const Wav wav = render(EMBEDDED_ASSETS, 8).wav;
  ASSERT_EQ(wav.rate, 22100);
  ASSERT_EQ(wav.channels, 2);
  ASSERT_EQ(wav.bits, 16);
  ASSERT_GT(wav.seconds(), 5.0);
  // Past the first second the intro's music is well clear of silence.
  EXPECT_GT(rms_dbfs(wav.samples, 22100 * 2, 22100 * 2 * 4), -40.0);
}

TEST(MusicRender, OutlastsAPassOfTheMessageThenJumpsBackAndNeverFallsSilent) {
  const Rendered r = render(EMBEDDED_ASSETS, PASS_SECONDS + 40);
  EXPECT_TRUE(r.still_playing) << "the song must not end while the message scrolls";
  ASSERT_GE(r.jump_target, 0) << "no jump back: the intro would fall silent after one pass";
  EXPECT_GT(r.jump_target, 0)
      << "the jump goes back into the song's body, not to its quiet opening";
  EXPECT_GE(r.jump_to_update, PASS_SECONDS) << "jumps back before one pass of the message is over";
  ASSERT_GT(r.wav.seconds(), PASS_SECONDS + 30);
  // Every 3 seconds, across the jump too, hold music, and none of it clips.
  const size_t window = 3 * 22100 * 2;
  double quietest = 0;
  for (size_t at = 0; at + window <= r.wav.samples.size(); at += window / 3)
    quietest = std::min(quietest, rms_dbfs(r.wav.samples, at, window));
  EXPECT_GT(quietest, -40.0);
  int clipped = 0;
  for (int16_t v : r.wav.samples) clipped += (v == 32767 || v == -32768);
  EXPECT_EQ(clipped, 0);
}

TEST(MusicRender, ASongWithoutAJumpBackPlaysOnceAndStopsBeingFed) {
  std::vector<unsigned char> bytes = first_pattern_only();
  EmbeddedAssets assets = EMBEDDED_ASSETS;
  assets.music = EmbeddedBlob{bytes.data(), bytes.size()};
  const Rendered played = render(assets, 60);
  EXPECT_FALSE(played.still_playing);
  EXPECT_EQ(played.jump_target, -1);
  EXPECT_NEAR(played.wav.seconds(), played.song_seconds, 1.0)
      << "the player ends where the song does";
  EXPECT_GT(played.song_seconds, 5.0);
  EXPECT_LT(played.song_seconds, 10.0) << "one pattern of the song";
  const Rendered fed_on = render(assets, 60, 50);
  EXPECT_EQ(fed_on.wav.samples.size(), played.wav.samples.size())
      << "no mixing once the song is over";
}

TEST(MusicRender, AnIndependentPlayerTimesTheSongToTheSameJumpBack) {
  const std::string openmpt = "/usr/bin/openmpt123";
  ProcessCall launch;
  // openmpt123 times a song up to the point where it starts repeating.
  launch.argv = {openmpt, "--info", "--subsong", "0", MUSIC_FILE};
  const ProcessResult r = run_process(launch);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const size_t at = r.out.find("Duration...: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  int minutes = 0;
  double seconds = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + 13, "%d:%lf", &minutes, &seconds), 2);
  const Rendered ours = render(EMBEDDED_ASSETS, PASS_SECONDS + 20);
  ASSERT_GE(ours.jump_target, 0);
  // libmikmod's jump lies within one update of the disk writer (0.37 s).
  EXPECT_GE(minutes * 60 + seconds, ours.jump_from - 1.0);
  EXPECT_LE(minutes * 60 + seconds, ours.jump_to_update + 1.0);
}
