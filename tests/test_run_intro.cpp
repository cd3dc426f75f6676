// Runs the built intro under SDL's dummy video driver from a folder that holds
// a stand-in game, pressing buttons through the preloaded pad injector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/intro_run.h"

namespace {

const std::string& PROGRESS = PROGRESS_LINES;

struct RunCase {
  std::string presses;
  std::string video_driver = "dummy";
  bool with_game = true;
};

ProcessResult run_intro_binary(const RunCase& run) {
  IntroRunSpec launch;
  launch.binary = INTRO_BINARY;
  launch.presses = run.presses;
  launch.video_driver = run.video_driver;
  launch.with_game = run.with_game;
  return run_intro_program(launch, STAND_IN_GAME, PAD_INJECTOR);
}

}  // namespace

TEST(IntroRun, ButtonNineHandsOverToTheGameWithTheProgressLinesKept) {
  // Standard output is a pipe here: lines still in stdio at the exec would be lost.
  struct Case {
    const char* presses;
    const char* what;
  };
  const Case cases[] = {
      {"120:9", "a press after two seconds"},
      {"1:9", "held from the start: leaves after the first frame"},
      {"5:9,5:9", "pressed twice in one drain"},
      {"5:9,5:4,5:0", "then pad directions in the same drain"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_intro_binary(RunCase{c.presses});
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_TRUE(r.exited) << c.what << "\n" << r.err;
    EXPECT_EQ(r.exit_status, 0) << c.what;
    EXPECT_EQ(r.out, PROGRESS + GAME_LINE) << c.what << "\nstderr:\n" << r.err;
  }
}

TEST(IntroRun, WithoutADisplayTheIntroIsSkippedAndTheGameStillStarts) {
  const ProcessResult r = run_intro_binary(RunCase{"", "no-such-video-driver"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, GAME_LINE);
}

TEST(IntroRun, WithNeitherGameNorMenuItEndsWithStatusZero) {
  if (access("/usr/gp2x/gp2xmenu", X_OK) == 0) GTEST_SKIP() << "this machine has the handheld's menu";
  const ProcessResult r = run_intro_binary(RunCase{"30:9", "dummy", false});
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, PROGRESS);
}
