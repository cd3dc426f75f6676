// Without a reachable PulseAudio server the driver steps aside quickly and
// cleanly, and detection falls through to the silent driver.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "music/driver_pulse.h"
#include "music/drivers.h"
#include "music/music.h"
#include "support/process.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Points the library at a socket in a fresh folder; `listening` makes it a
// socket that accepts connections and never says a word.
class NoServer : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_path_ = folder_ / "native";
    setenv("PULSE_SERVER", ("unix:" + socket_path_).c_str(), 1);
    md_device = 0;
    md_mixfreq = MIX_FREQUENCY;
    md_mode = MIX_MODE;
    register_output_drivers(OSS_OPTIONS);
  }
  void TearDown() override {
    if (mute_fd_ >= 0) close(mute_fd_);
    unsetenv("PULSE_SERVER");
  }
  void listen_without_answering() {
    mute_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(mute_fd_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(mute_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(mute_fd_, 4), 0);
  }
  TempFolder folder_;
  std::string socket_path_;
  int mute_fd_ = -1;
};

TEST_F(NoServer, DesktopOrderIsOssThenOursThenSilent) {
  const int oss = MikMod_DriverFromAlias("oss");
  const int ours = MikMod_DriverFromAlias("pulseframe");
  const int silent = MikMod_DriverFromAlias("nosound");
  ASSERT_GT(oss, 0);
  EXPECT_EQ(ours, oss + 1);
  EXPECT_EQ(silent, ours + 1);
  EXPECT_EQ(MikMod_DriverByOrdinal(ours), &drv_pulseframe);
  EXPECT_EQ(MikMod_DriverFromAlias("pulseaudio"), 0) << "the library's own driver blocks";
}

TEST_F(NoServer, IsNotPresent) { EXPECT_FALSE(drv_pulseframe.IsPresent()); }

// A server that takes the connection but never answers must not hold up
// start-up for longer than the driver's connect budget of about a second.
TEST_F(NoServer, GivesUpOnAServerThatNeverAnswers) {
  listen_without_answering();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(drv_pulseframe.IsPresent());
  const double waited = seconds_since(start);
  EXPECT_GE(waited, 0.5) << "gave up before the server had a fair chance";
  EXPECT_LT(waited, 2.5);
}

TEST_F(NoServer, DetectionFallsThroughToTheSilentDriver) {
  if (drv_oss.IsPresent()) GTEST_SKIP() << "this machine has an OSS device, which comes first";
  ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
  EXPECT_EQ(md_driver, &drv_nos);
  MikMod_Exit();
}

// Init on its own (as after an explicit choice of this driver) fails with an
// error the library can report, leaves nothing running, and what the library
// calls next, Exit, and any stray Update, are harmless.
TEST_F(NoServer, InitFailsCleanly) {
  MikMod_errno = 0;
  EXPECT_NE(drv_pulseframe.Init(), 0);
  EXPECT_EQ(MikMod_errno, MMERR_OPENING_AUDIO);
  EXPECT_FALSE(pulse_driver_status().streaming);
  drv_pulseframe.Update();
  drv_pulseframe.Exit();
  drv_pulseframe.Exit();
  EXPECT_FALSE(pulse_driver_status().streaming);
  EXPECT_EQ(pulse_driver_status().bytes_written, 0u);
}

}  // namespace
