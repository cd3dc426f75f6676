// Runs the built intro under SDL's dummy video driver from a folder that holds
// a stand-in game, pressing buttons through the preloaded pad injector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/intro_run.h"

namespace {

const std::string& PROGRESS = PROGRESS_LINES;

struct RunCase {
  std::string presses;
  std::string video_driver = "dummy";
  bool with_game = true;
};

ProcessResult run_intro_binary(const RunCase& run) {
  IntroLaunch launch;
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
      {"0:9", "held when the joystick opens: leaves after the first frame"},
      {"1:9", "pressed during the first frame: leaves after it"},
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
  // Without a window system SDL takes its text-mode driver, which writes to
  // the terminal, or ends the process when TERM names none. Standard output
  // is a pipe: only the game may write to it.
  struct Case {
    const char* what;
    const char* video_driver;  // "" leaves SDL to choose
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
  };
  const std::vector<std::string> no_window_system = {"DISPLAY", "WAYLAND_DISPLAY"};
  const Case cases[] = {
      {"no window system", "", {{"TERM", "xterm"}}, no_window_system},
      {"no window system and no terminal", "", {}, {"DISPLAY", "WAYLAND_DISPLAY", "TERM"}},
      // A display number far above any that a server picks for itself.
      {"a display that no server holds",
       "",
       {{"DISPLAY", ":9999"}, {"TERM", "xterm"}},
       {"WAYLAND_DISPLAY"}},
      {"only Wayland, which SDL 1.2 cannot use",
       "",
       {{"WAYLAND_DISPLAY", "wayland-9999"}, {"TERM", "xterm"}},
       {"DISPLAY"}},
      {"a video driver that fails to start", "no-such-video-driver", {}, {}},
  };
  for (const Case& c : cases) {
    IntroLaunch launch;
    launch.binary = INTRO_BINARY;
    launch.video_driver = c.video_driver;
    launch.env = c.env;
    launch.unset_env = c.unset_env;
    launch.unset_env.push_back("CACA_DRIVER");
    launch.timeout_seconds = 30;  // a hang guard: the hand-over takes about a second
    const ProcessResult r = run_intro_program(launch, STAND_IN_GAME, PAD_INJECTOR);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_status, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.out == GAME_LINE)
        << c.what << ": " << r.out.size()
        << " bytes on standard output, starting: " << r.out.substr(0, 160);
    // Not without a word: standard error says why no window came.
    EXPECT_NE(r.err.find("intro: no display to show the intro on ("), std::string::npos)
        << c.what << "\nstderr:\n"
        << r.err;
  }
}

TEST(IntroRun, WithNeitherGameNorMenuItEndsWithStatusZero) {
  if (access("/usr/gp2x/gp2xmenu", X_OK) == 0)
    GTEST_SKIP() << "this machine has the handheld's menu";
  const ProcessResult r = run_intro_binary(RunCase{"30:9", "dummy", false});
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, PROGRESS);
}
