// The hand-over, in forked children run from a temporary folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/hand_over.h"
#include "support/process.h"

namespace {

struct Outcome {
  int status;
  std::string record;  // what the program that was started wrote down
};

// Forks, changes to `folder`, hands over to `targets` and reports how it went.
Outcome hand_over_from(const std::string& folder, const HandOverTargets& targets,
                       const std::string& record_file) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(99);
    _exit(hand_over(targets) == 0 ? 0 : 98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(record_file)};
}

// A stand-in program that writes its argument list and working folder.
std::string recorder(const std::string& record_file) {
  return "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$0\" \"$(pwd)\" > " + record_file + "\n";
}

}  // namespace

TEST(HandOver, GameMenuAndNeither) {
  const TempFolder temp;
  const std::string& root = temp.path();
  const std::string game_dir = root + "/game";
  const std::string menu_dir = root + "/menu";
  const std::string record = root + "/record";
  mkdir(game_dir.c_str(), 0755);
  mkdir(menu_dir.c_str(), 0755);
  const HandOverTarget list[] = {{nullptr, "quorvan.gam"}, {menu_dir.c_str(), "gp2xmenu"}};
  const HandOverTargets targets = {list, 2};

  // Game present: it runs with itself as its only argument.
  write_file(game_dir + "/quorvan.gam", recorder(record), true);
  write_file(menu_dir + "/gp2xmenu", recorder(record + ".menu"), true);
  Outcome game = hand_over_from(game_dir, targets, record);
  EXPECT_EQ(game.status, 0);
  EXPECT_EQ(game.record, "0|quorvan.gam|" + game_dir + "\n");
  EXPECT_EQ(read_file(record + ".menu"), "") << "the menu must not run when the game did";

  // Game absent: the menu, from its own folder.
  unlink((game_dir + "/quorvan.gam").c_str());
  unlink(record.c_str());
  Outcome menu = hand_over_from(game_dir, targets, record + ".menu");
  EXPECT_EQ(menu.status, 0);
  EXPECT_EQ(menu.record, "0|gp2xmenu|" + menu_dir + "\n");

  // Neither: the program ends normally.
  unlink((menu_dir + "/gp2xmenu").c_str());
  unlink((record + ".menu").c_str());
  Outcome none = hand_over_from(game_dir, targets, record);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.record, "");
}

// The list is walked in its order: a later target runs only when every one
// before it could not, and one whose folder is missing is passed over.
TEST(HandOver, ThirdTargetAfterAMissingFolder) {
  const TempFolder temp;
  const std::string& root = temp.path();
  const std::string game_dir = root + "/game";
  const std::string last_dir = root + "/last";
  const std::string record = root + "/record";
  mkdir(game_dir.c_str(), 0755);
  mkdir(last_dir.c_str(), 0755);
  const std::string missing_dir = root + "/missing";
  const HandOverTarget list[] = {
      {nullptr, "quorvan.gam"}, {missing_dir.c_str(), "gp2xmenu"}, {last_dir.c_str(), "fallback"}};
  write_file(last_dir + "/fallback", recorder(record), true);
  // A program of the missing folder's name in the game's folder must not run.
  write_file(game_dir + "/gp2xmenu", recorder(record + ".wrong"), true);
  Outcome last = hand_over_from(game_dir, HandOverTargets{list, 3}, record);
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.record, "0|fallback|" + last_dir + "\n");
  EXPECT_EQ(read_file(record + ".wrong"), "");

  // The same list cut to its first two: nothing to start, a normal end.
  unlink(record.c_str());
  Outcome none = hand_over_from(game_dir, HandOverTargets{list, 2}, record);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.record, "");
}
