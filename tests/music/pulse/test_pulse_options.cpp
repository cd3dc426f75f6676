// The driver's option string: the OSS fragment options sizing the server's
// queue, the server and sink names, and what falls back to the defaults.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "music/driver_options.h"
#include "music/music.h"

namespace {

struct FragmentCase {
  const char* options;
  uint32_t target_length;
  uint32_t request_size;
};

void PrintTo(const FragmentCase& c, std::ostream* os) { *os << '"' << c.options << '"'; }

class FragmentOptions : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(FragmentOptions, SizeTheQueueAsOssFragmentsWould) {
  const FragmentCase& c = GetParam();
  const DriverOptions parsed = parse_driver_options(c.options);
  EXPECT_EQ(driver_queue_length(parsed), c.target_length) << "options: " << c.options;
  EXPECT_EQ(driver_request_size(parsed), c.request_size) << "options: " << c.options;
}

// Defaults: fragments of 2^12 bytes, two of them (8192 bytes in all).
INSTANTIATE_TEST_SUITE_P(
    Table, FragmentOptions,
    ::testing::Values(
        FragmentCase{"buffer=12,count=2", 8192, 4096},
        FragmentCase{"buffer=14,count=16", 262144, 16384},
        FragmentCase{"count=3,buffer=11", 6144, 2048},
        FragmentCase{"buffer=7,count=255", 128 * 255, 128},
        FragmentCase{"buffer=17,count=2", 262144, 131072},
        FragmentCase{"buffer=10,count=4,card=0", 4096, 1024},  // others' options ignored
        FragmentCase{"", 8192, 4096},
        FragmentCase{"buffer=6,count=3", 12288, 4096},   // too small a fragment
        FragmentCase{"buffer=18,count=3", 12288, 4096},  // too large
        FragmentCase{"buffer=13,count=1", 16384, 8192},  // a single fragment cannot be refilled
        FragmentCase{"buffer=13,count=256", 16384, 8192},
        FragmentCase{"buffer=abc,count=3", 12288, 4096},
        FragmentCase{"buffer=12x,count=3", 12288, 4096},
        FragmentCase{"buffer=-12,count=3", 12288, 4096}, FragmentCase{"buffer=,count=", 8192, 4096},
        FragmentCase{"buffer,count", 8192, 4096},
        FragmentCase{"xbuffer=9,recount=4", 8192, 4096},  // a name must match whole
        FragmentCase{"buffer=9,buffer=10", 1024, 512},    // the first mention counts
        FragmentCase{",,buffer=11,,count=4,", 8192, 2048}));

TEST(PulseOptionsText, NullIsTheDefaults) {
  const DriverOptions parsed = parse_driver_options(nullptr);
  EXPECT_EQ(driver_queue_length(parsed), 8192u);
  EXPECT_EQ(driver_request_size(parsed), 4096u);
  EXPECT_STREQ(parsed.server, "");
  EXPECT_STREQ(parsed.sink, "");
}

TEST(PulseOptionsText, ServerAndSinkAreTakenWhole) {
  const DriverOptions parsed =
      parse_driver_options("buffer=12,server=unix:/tmp/pulse-x/native,count=2,sink=null");
  EXPECT_STREQ(parsed.server, "unix:/tmp/pulse-x/native");
  EXPECT_STREQ(parsed.sink, "null");
  EXPECT_EQ(driver_queue_length(parsed), 8192u);

  EXPECT_STREQ(parse_driver_options("server=tcp:host:4713").server, "tcp:host:4713");
  EXPECT_STREQ(parse_driver_options("server=,sink=").server, "");
  // A name too long to keep would name another server: it is dropped, not cut.
  const std::string long_name = "server=unix:/" + std::string(300, 'a');
  EXPECT_STREQ(parse_driver_options(long_name.c_str()).server, "");
}

// The intro hands the OSS option string to this driver too: it must ask the
// server for exactly the OSS device's two 4096-byte fragments.
TEST(PulseOptionsText, TheIntrosOssOptionsGiveTwoFragmentsOf4096) {
  const DriverOptions parsed = parse_driver_options(OSS_OPTIONS);
  EXPECT_EQ(driver_request_size(parsed), 4096u);
  EXPECT_EQ(driver_queue_length(parsed), 8192u);
}

}  // namespace
