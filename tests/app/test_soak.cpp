// A long run of the intro's own frame loop, faster than real time through a
// fake clock: two whole passes of the message and more, with every heap
// allocation counted (this program replaces malloc and friends), the band
// back at its start after each pass, and the pacer carried across the
// 32-bit clock wrap.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "app/intro.h"
#include "app/pacer.h"
#include "fx/scroller.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

bool counting = false;
long allocations = 0;

uint64_t fake_us = 0;
ClockTime fake_clock() {
  fake_us += 700;  // each reading moves the clock on: the pacer's spin ends
  return ClockTime{static_cast<uint32_t>(1800000000u + fake_us / 1000000u),
                   static_cast<uint32_t>(fake_us % 1000000u)};
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  if (counting) ++allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (counting) ++allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (counting) ++allocations;
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  if (counting) ++allocations;
  return __libc_memalign(alignment, size);
}
void free(void* p) { __libc_free(p); }
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    s.assets = &EMBEDDED_ASSETS;
    s.pacer.read_clock = fake_clock;
    ASSERT_TRUE(start_up(s));
  }
  void TearDown() override { shut_down(s); }

  // Runs n frames of the loop, counting heap allocations in each.
  void run_frames(long n, long first_frame) {
    for (long f = 0; f < n; ++f) {
      allocations = 0;
      counting = true;
      run_frame(s);
      counting = false;
      ASSERT_EQ(allocations, 0) << "heap allocation in frame " << first_frame + f;
      ASSERT_FALSE(s.quit_requested);
    }
  }

  IntroState s{};
};

TEST_F(Soak, TwoMessagePassesWithoutAllocatingAndWithTheBandBackAtItsStart) {
  const long pass = 823L * 20;
  // A real allocation in the frame path must be seen by the counter.
  counting = true;
  allocations = 0;
  std::free(std::malloc(16));
  counting = false;
  ASSERT_EQ(allocations, 1);

  const size_t heap_before = mallinfo2().uordblks;
  for (int cycle = 1; cycle <= 2; ++cycle) {
    run_frames(pass, (cycle - 1) * pass);
    EXPECT_EQ(s.scroller.scroll_x, 0) << "after pass " << cycle;
    EXPECT_EQ(s.scroller.text_pos, 0) << "after pass " << cycle;
    EXPECT_EQ(s.scroller.phase_base, (cycle * 823 * 30) % 256) << "after pass " << cycle;
  }
  run_frames(500, 2 * pass);
  EXPECT_EQ(mallinfo2().uordblks, heap_before) << "memory in use changed over the run";
}

TEST_F(Soak, PacingCarriesOnAcrossTheClockWrap) {
  run_frames(10, 0);
  // Put the schedule three frames short of the 32-bit wrap, clock and
  // deadline together, as after 71.6 minutes of running.
  const uint64_t wrap = uint64_t(1) << 32;
  const uint32_t now = frame_clock_us(s.pacer);
  fake_us += (wrap - 3 * 16666) - now;
  s.pacer.deadline_us = s.pacer.last_reading_us = frame_clock_us(s.pacer);
  for (int f = 0; f < 10; ++f) {
    const uint64_t before = fake_us;
    run_frames(1, 10 + f);
    const uint64_t waited = fake_us - before;
    EXPECT_GT(waited, 16000u) << "frame " << f << " across the wrap was not paced";
    EXPECT_LT(waited, 20000u) << "frame " << f << " across the wrap waited too long";
  }
}
