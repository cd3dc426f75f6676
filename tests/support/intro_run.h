// Runs a built intro program the way a player would meet it: from a folder
// that holds a stand-in game, under SDL's dummy video driver, with buttons
// pressed by the preloaded pad injector.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

struct IntroLaunch {
  std::string binary;
  std::string presses;                 // INTRO_TEST_PRESSES for the injector
  std::string video_driver = "dummy";  // empty: SDL_VIDEODRIVER left unset
  bool with_game = true;
  std::vector<std::pair<std::string, std::string>> env;  // more settings
  std::vector<std::string> unset_env;
  int timeout_seconds = 60;
};

ProcessResult run_intro_program(const IntroLaunch& run, const std::string& stand_in_game,
                                const std::string& pad_injector);

extern const std::string PROGRESS_LINES;
extern const std::string GAME_LINE;
