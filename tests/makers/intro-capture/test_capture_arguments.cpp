// intro-capture's command line: every mistake is named, ends with status 2
// and writes nothing; a folder it cannot write in ends with status 1; --help
// explains each option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture_run.h"

TEST(CaptureArguments, MistakesAreNamedAndWriteNothing) {
  const TempFolder temp;
  const std::string& dir = temp.path();
  const std::string a_file = dir + "/a-file";
  write_file(a_file, "not a folder");
  const std::string out = dir + "/out";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-f", "0"}, "unknown option '-f'"},
      {{}, "nothing to do"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "30-10"}, "frame range 30-10 is reversed"},
      {{"--frames", ""}, "empty frame list"},
      {{"--frames", "0,,5"}, "empty frame range"},
      {{"--frames", "5-"}, "'5-' is not a frame range"},
      {{"--frames", "-3"}, "'-3' is not a frame range"},
      {{"--frames", "-5"},
       "'-5' is not a frame range A-B, nor a frame number: frames count from 0"},
      {{"--frames", "7-"}, "'7-' is not a frame range A-B: the last frame is missing"},
      {{"--frames", "ten"}, "'ten' is not a frame number"},
      {{"--frames", "5000000"}, "past the last frame"},
      {{"--every", "0"}, "--every: '0' is not a step"},
      {{"--gif", "20-10"}, "--gif: frame range 20-10 is reversed"},
      {{"--gif", "0-100000"}, "more than 600 pictures"},
      {{"--frames", "0", "--gif-step", "2"}, "--gif-step needs --gif"},
      {{"--seconds", "2"}, "--seconds needs --wav"},
      {{"--wav", "--seconds", "0"}, "--seconds: '0' is not a length"},
      {{"--wav=5"}, "--wav takes no value"},
      {{"--tv", "On300", "--frames", "0"}, "unknown TV layout 'On300'"},
      {{"--press", "30", "--frames", "0"}, "'30' is not a press FRAME:BUTTON"},
      {{"--press", "30:999", "--frames", "0"}, "press 30:999 is out of range"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--out", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run_capture(args);
    SCOPED_TRACE(c.message);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err.rfind("intro-capture: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(out)) << "a bad command line made the output folder";
  }

  struct FolderCase {
    std::string out;
    std::string message;
  };
  std::filesystem::create_symlink(dir + "/gone", dir + "/dangling");
  const FolderCase folders[] = {
      {a_file, "is not a folder"},
      {a_file + "/frames", "cannot make the output folder"},
      {dir + "/dangling", "is a link to nothing ('" + dir + "/gone', which does not exist)"},
  };
  for (const FolderCase& f : folders) {
    SCOPED_TRACE(f.message);
    const ProcessResult r = run_capture({"--out", f.out, "--frames", "0", "--wav"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(a_file), "not a folder");
  }
}

TEST(CaptureArguments, HelpExplainsEveryOptionAndSucceeds) {
  for (const char* help : {"--help", "-h"}) {
    const ProcessResult r = run_capture({"--frames", "0", help});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option :
         {"--out DIR", "--frames LIST", "--every K", "--gif A-B", "--gif-step K", "--wav",
          "--seconds S", "--tv MODE", "--press LIST", "--help"}) {
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    for (const char* file : {"DIR/frame-NNNNN.png", "DIR/scroller.gif", "DIR/music.wav"}) {
      EXPECT_NE(r.out.find(file), std::string::npos) << "names the file it writes: " << file;
    }
  }
}

// A folder the tool may not write in, as the help says: status 1.
TEST(CaptureArguments, AFolderThatCannotBeWrittenInEndsWithStatusOne) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root, who may write in any folder";
  const TempFolder temp;
  const std::string locked = temp / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const ProcessResult r = run_capture({"--out", locked, "--frames", "0"});
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write to the output folder"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}
