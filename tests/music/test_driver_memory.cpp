// The in-memory driver: each update hands one chunk of the size set to the
// function and context set, in mixing order, so that the chunks put together
// are the same sound whatever their size; sizes it has no room for and modes
// it cannot hand on are refused, and MikMod_Init takes it, however often it
// was selected and whatever else is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "music/driver_memory.h"
#include "support/process.h"

namespace {

constexpr UWORD MODE = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;

struct Chunks {
  std::vector<int16_t> samples;
  std::vector<long> sizes;  // frames of each call, in order
};

void collect(const int16_t* samples, long frames, void* to) {
  Chunks& c = *static_cast<Chunks*>(to);
  c.samples.insert(c.samples.end(), samples, samples + 2 * frames);
  c.sizes.push_back(frames);
}

// libmikmod started on the driver with the committed module playing, and
// stopped again at the end.
class Playing {
 public:
  Playing() {
    select_memory_driver();
    MikMod_RegisterLoader(&load_s3m);
    md_mixfreq = 22100;
    md_mode = MODE;
    if (MikMod_Init("") != 0) {
      ADD_FAILURE() << "MikMod_Init: " << MikMod_strerror(MikMod_errno);
      return;
    }
    const std::string bytes = read_file(MUSIC_FILE);
    module_ = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 16, 0);
    if (module_ == nullptr) {
      ADD_FAILURE() << "the module does not load: " << MikMod_strerror(MikMod_errno);
      return;
    }
    Player_Start(module_);
  }
  ~Playing() {
    set_memory_output(64, nullptr, nullptr);
    if (module_ != nullptr) {
      Player_Stop();
      Player_Free(module_);
    }
    MikMod_Exit();
  }
  bool ok() const { return module_ != nullptr; }

 private:
  MODULE* module_ = nullptr;
};

// At least `frames` of the song, each update's chunk size the next of
// `sizes` in turn.
Chunks mix(const std::vector<long>& sizes, size_t frames) {
  Chunks c;
  Playing playing;
  if (!playing.ok()) return c;
  for (size_t i = 0; c.samples.size() < 2 * frames; ++i) {
    EXPECT_TRUE(set_memory_output(sizes[i % sizes.size()], collect, &c));
    MikMod_Update();
  }
  return c;
}

double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

}  // namespace

TEST(MemoryDriver, ChunksOfAnySizePutTogetherAreTheSameSound) {
  const size_t frames = 6 * MEMORY_CHUNK_MAX_FRAMES;  // about 2.2 s
  const Chunks reference = mix({MEMORY_CHUNK_MAX_FRAMES}, frames);
  ASSERT_EQ(reference.samples.size(), 2 * frames);
  ASSERT_GT(rms(reference.samples), 100) << "the song's start is silent: nothing to compare";
  for (const std::vector<long>& sizes :
       std::vector<std::vector<long>>{{1}, {64}, {1000}, {64, 2048, 7, MEMORY_CHUNK_MAX_FRAMES}}) {
    SCOPED_TRACE(::testing::PrintToString(sizes));
    const Chunks c = mix(sizes, frames);
    ASSERT_GE(c.samples.size(), 2 * frames);
    for (size_t i = 0; i < c.sizes.size(); ++i)
      ASSERT_EQ(c.sizes[i], sizes[i % sizes.size()]) << "update " << i;
    EXPECT_TRUE(std::equal(reference.samples.begin(), reference.samples.end(), c.samples.begin()))
        << "the mix depends on the chunk size, or a chunk went missing or twice";
  }
}

TEST(MemoryDriver, ASizeWithoutRoomIsRefusedAndTheOneBeforeKept) {
  Chunks c;
  Playing playing;
  ASSERT_TRUE(playing.ok());
  ASSERT_TRUE(set_memory_output(100, collect, &c));
  for (long frames : {0L, -1L, MEMORY_CHUNK_MAX_FRAMES + 1}) {
    SCOPED_TRACE(frames);
    Chunks other;
    EXPECT_FALSE(set_memory_output(frames, collect, &other));
    MikMod_Update();
    EXPECT_TRUE(other.sizes.empty());
  }
  EXPECT_EQ(c.sizes, (std::vector<long>{100, 100, 100}));
}

TEST(MemoryDriver, APausedPlayerHandsOnNothing) {
  Chunks c;
  Playing playing;
  ASSERT_TRUE(playing.ok());
  ASSERT_TRUE(set_memory_output(64, collect, &c));
  MikMod_Update();
  Player_TogglePause();
  MikMod_Update();
  MikMod_Update();
  Player_TogglePause();
  MikMod_Update();
  EXPECT_EQ(c.sizes, (std::vector<long>{64, 64}));
}

TEST(MemoryDriver, OnlySixteenBitStereoStarts) {
  struct Case {
    const char* what;
    UWORD mode;
    int error;
  };
  select_memory_driver();
  for (const Case& c : {Case{"8-bit", DMODE_STEREO | DMODE_SOFT_MUSIC, MMERR_16BIT_ONLY},
                        Case{"float", MODE | DMODE_FLOAT, MMERR_16BIT_ONLY},
                        Case{"mono", DMODE_16BITS | DMODE_SOFT_MUSIC, MMERR_STEREO_ONLY}}) {
    SCOPED_TRACE(c.what);
    md_mode = c.mode;
    MikMod_errno = 0;
    EXPECT_NE(MikMod_Init(""), 0);
    EXPECT_EQ(MikMod_errno, c.error) << MikMod_strerror(MikMod_errno);
    MikMod_Exit();
  }
}

TEST(MemoryDriver, IsTheDriverStartedWhateverElseIsRegisteredAndHoweverOftenSelected) {
  MikMod_RegisterDriver(&drv_nos);
  md_device = static_cast<UWORD>(MikMod_DriverFromAlias("nosound"));  // chosen before
  select_memory_driver();
  select_memory_driver();
  md_mode = MODE;
  ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
  EXPECT_EQ(md_driver, &drv_memory);
  EXPECT_TRUE(md_mode & DMODE_SOFT_SNDFX) << "all mixed in software, sound effects too";
  MikMod_Exit();
}
