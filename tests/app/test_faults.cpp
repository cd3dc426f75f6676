// Faults the intro must survive, each a run of a built program that must
// still show its frames, be left with button 9 and hand over to the game.
#include <gtest/gtest.h>

#include <string>

#include "support/intro_run.h"

namespace {

ProcessResult run(const char* binary, const char* presses,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
  IntroLaunch launch;
  launch.binary = binary;
  launch.presses = presses;
  launch.env = std::move(env);
  return run_intro_program(launch, STAND_IN_GAME, PAD_INJECTOR);
}

void expect_clean_hand_over(const ProcessResult& r, const char* what) {
  EXPECT_FALSE(r.timed_out) << what;
  EXPECT_TRUE(r.exited) << what << "\n" << r.err;
  EXPECT_EQ(r.exit_status, 0) << what;
  EXPECT_EQ(r.out, PROGRESS_LINES + GAME_LINE) << what << "\nstderr:\n" << r.err;
}

}  // namespace

TEST(Faults, NoSoundDeviceRunsSilently) {
  // No OSS device here, and no sound server at that address: the silent driver plays.
  expect_clean_hand_over(run(INTRO_BINARY, "90:9", {{"PULSE_SERVER", "unix:/nonexistent/socket"}}),
                         "no sound device");
}

TEST(Faults, ModuleThatFailsToLoadLeavesASilentIntro) {
  expect_clean_hand_over(run(INTRO_DAMAGED_MUSIC, "90:9"), "module cut short");
}

TEST(Faults, TvWithAnUnknownLineCountShowsTheHandheldLayout) {
  // Pad directions first: on this layout they must change and blank nothing.
  expect_clean_hand_over(run(INTRO_TV_OTHER, "30:4,30:6,31:0,60:9"), "TV on, unknown line count");
}
