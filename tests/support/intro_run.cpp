// Runs of the built intro for the end-to-end tests.
#include "support/intro_run.h"

const std::string PROGRESS_LINES =
    "register all the drivers\nregister MOD loader\ninitialize the library\n";
const std::string GAME_LINE = "quorvan.gam: the game would start here (1 argument: quorvan.gam)\n";

ProcessResult run_intro_program(const IntroLaunch& run, const std::string& stand_in_game,
                                const std::string& pad_injector) {
  const TempFolder folder;
  if (run.with_game) write_file(folder / "quorvan.gam", read_file(stand_in_game), true);
  ProcessCall launch;
  launch.argv = {run.binary};
  launch.cwd = folder.path();
  launch.env = {{"SDL_AUDIODRIVER", "dummy"},
                {"LD_PRELOAD", pad_injector},
                {"INTRO_TEST_PRESSES", run.presses}};
  if (!run.video_driver.empty()) launch.env.emplace_back("SDL_VIDEODRIVER", run.video_driver);
  launch.env.insert(launch.env.end(), run.env.begin(), run.env.end());
  launch.unset_env = run.unset_env;
  if (run.video_driver.empty()) launch.unset_env.push_back("SDL_VIDEODRIVER");
  launch.timeout_seconds = run.timeout_seconds;
  return run_process(launch);
}
