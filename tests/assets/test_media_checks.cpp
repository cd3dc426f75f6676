// The build's media checks: a damaged copy of each file must stop the embed
// step with a message that names the file and what was expected.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/process.h"

namespace {

using Damage = std::function<void(std::string&)>;

struct Case {
  const char* file;  // which medium is damaged
  const char* what;  // how
  Damage damage;
  const char* expected;  // part of the message
};

void put_le32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// CMake wraps long messages over indented lines: read them as one line.
std::string unwrapped(const std::string& text) {
  std::string flat;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      flat += ' ';
    } else {
      flat += text[i];
    }
  }
  return flat;
}

ProcessResult embed(const std::string& folder, const std::string& damaged_name) {
  ProcessCall launch;
  std::string media[4] = {"music.s3m", "background.bmp", "font.bmp", "message.txt"};
  const char* vars[4] = {"MUSIC", "BACKGROUND", "FONT", "MESSAGE"};
  launch.argv = {CMAKE_COMMAND};
  for (int i = 0; i < 4; ++i) {
    const std::string path = media[i] == damaged_name ? folder + "/" + media[i]
                                                      : std::string(ASSETS_DIR) + "/" + media[i];
    launch.argv.push_back(std::string("-D") + vars[i] + "=" + path);
  }
  launch.argv.push_back("-DOUTPUT=" + folder + "/embedded.cpp");
  launch.argv.push_back(std::string("-P"));
  launch.argv.push_back(EMBED_SCRIPT);
  return run_process(launch);
}

}  // namespace

TEST(MediaChecks, TheCommittedMediaPass) {
  const TempFolder folder;
  const ProcessResult r = embed(folder.path(), "");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(read_file(folder / "embedded.cpp").find("EMBEDDED_ASSETS"), std::string::npos);
}

TEST(MediaChecks, DamagedFilesStopTheBuildWithAClearMessage) {
  const Case cases[] = {
      {"background.bmp", "truncated", [](std::string& b) { b.resize(b.size() - 1); },
       "expected 77878 bytes"},
      {"background.bmp", "not a BMP", [](std::string& b) { b[0] = 'X'; }, "starting with \"BM\""},
      {"background.bmp", "top-down rows", [](std::string& b) { put_le32(b, 22, uint32_t(-240)); },
       "height (bottom-up rows)"},
      {"background.bmp", "4 bits per pixel", [](std::string& b) { b[28] = 4; }, "bits per pixel"},
      {"background.bmp", "compressed", [](std::string& b) { b[30] = 1; }, "compression"},
      {"background.bmp", "short palette", [](std::string& b) { put_le32(b, 46, 200); },
       "256-entry palette"},
      {"font.bmp", "wrong size", [](std::string& b) { b += "xx"; }, "expected 11958 bytes"},
      {"font.bmp", "red is blue",
       [](std::string& b) {
         b[54 + 8] = '\xff';
         b[54 + 10] = 0;
       },
       "black, magenta, red"},
      {"font.bmp", "wider strip", [](std::string& b) { put_le32(b, 18, 1181); }, "width"},
      {"message.txt", "newline at the end", [](std::string& b) { b += "\n"; },
       "exactly 823 characters"},
      {"message.txt", "lower case", [](std::string& b) { b[100] = 'a'; }, "character codes 32"},
      {"message.txt", "control character", [](std::string& b) { b[500] = '\t'; },
       "character codes 32"},
      {"message.txt", "no lead-in", [](std::string& b) { b[19] = 'A'; }, "first 20 characters"},
      {"music.s3m", "no signature", [](std::string& b) { b[44] = 'X'; }, "\"SCRM\" at byte 44"},
      {"music.s3m", "too many channels",
       [](std::string& b) {
         for (int i = 64; i < 96; ++i) b[i] = static_cast<char>(i % 16);
       },
       "at most 16 enabled channels"},
      {"music.s3m", "empty", [](std::string& b) { b.clear(); }, "S3M module"},
  };
  for (const Case& c : cases) {
    const TempFolder temp;
    const std::string& folder = temp.path();
    std::string bytes = read_file(std::string(ASSETS_DIR) + "/" + c.file);
    c.damage(bytes);
    write_file(folder + "/" + c.file, bytes);
    const ProcessResult r = embed(folder, c.file);
    const std::string message = unwrapped(r.err);
    EXPECT_NE(r.exit_status, 0) << c.file << ": " << c.what;
    EXPECT_NE(message.find(folder + "/" + c.file), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
  }
}
