// The TV layouts' users that cannot include their table: the virtual
// handheld's scripts and the browser page. Each must know every state of
// TV_LAYOUTS, by the same name, and the registers the guest's stand-in gives
// a state must decode to that state.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/layouts.h"
#include "display/tv_probe.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const TvLayout& layout : TV_LAYOUTS) names.insert(layout.name);
  return names;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// Two octal escapes, "\\000\\001": a little-endian 16-bit register.
uint16_t register_value(const std::string& low, const std::string& high) {
  return static_cast<uint16_t>(std::stoi(low, nullptr, 8) | std::stoi(high, nullptr, 8) << 8);
}

}  // namespace

TEST(TvLayoutUsers, TheGuestsRegistersDecodeToEachState) {
  const std::string init = read_text(SOURCE_DIR "/tools/virtual-handheld/init.sh");
  ASSERT_FALSE(init.empty());
  const std::regex row(R"(\n\s*(\w+)\) control='\\(\d{3})\\(\d{3})' lines='\\(\d{3})\\(\d{3})')");
  std::set<std::string> found;
  for (std::sregex_iterator m(init.begin(), init.end(), row), end; m != end; ++m) {
    const std::string name = (*m)[1];
    found.insert(name);
    const uint16_t control = register_value((*m)[2], (*m)[3]);
    const uint16_t lines = register_value((*m)[4], (*m)[5]);
    bool known = false;
    for (const TvLayout& layout : TV_LAYOUTS) {
      if (name != layout.name) continue;
      known = true;
      EXPECT_EQ(decode_tv_registers(control, lines), layout.mode)
          << name << ": control " << control << ", lines " << lines;
    }
    EXPECT_TRUE(known) << "init.sh gives registers for a state the table lacks: " << name;
  }
  EXPECT_EQ(found, table_names()) << "init.sh's TV states";

  std::smatch listed;
  ASSERT_TRUE(std::regex_search(init, listed, std::regex(R"(vh\.tv=([\w|]+))")));
  const std::vector<std::string> names = split(listed[1], "|");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), table_names())
      << "init.sh's comment: " << listed[0];
}

TEST(TvLayoutUsers, TheVirtualHandheldsCommandTakesEveryStateByName) {
  const std::string run = read_text(SOURCE_DIR "/tools/run-virtual-handheld.sh");
  ASSERT_FALSE(run.empty());
  std::smatch accepted;
  ASSERT_TRUE(std::regex_search(run, accepted, std::regex(R"(case "\$tv" in "" \| ([\w| ]+)\))")));
  const std::vector<std::string> names = split(accepted[1], " | ");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), table_names())
      << "the states --tv accepts: " << accepted[0];
  int usages = 0;
  const std::regex usage(R"(\[--tv ([\w|]+)\])");
  for (std::sregex_iterator m(run.begin(), run.end(), usage), end; m != end; ++m, ++usages) {
    const std::vector<std::string> listed = split((*m)[1], "|");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), table_names()) << (*m)[0];
  }
  EXPECT_EQ(usages, 2) << "the header comment and usage() both list the states";
  std::smatch refusal;
  ASSERT_TRUE(std::regex_search(run, refusal, std::regex(R"(--tv: ([^"]*), not \$tv)")));
  for (const TvLayout& layout : TV_LAYOUTS)
    EXPECT_NE(refusal[1].str().find(layout.name), std::string::npos) << refusal[0];
}

// The build writes the names into the page; the page's ?tv= index is the
// row the browser's probe takes, so the order must be the table's.
TEST(TvLayoutUsers, TheBrowserPageTakesTheStatesInTheTablesOrder) {
  const std::string page = read_text(WEB_PAGE);
  if (page.empty()) GTEST_SKIP() << WEB_PAGE << " is not built here (tools/build-web.sh)";
  std::smatch listed;
  ASSERT_TRUE(std::regex_search(page, listed, std::regex(R"(var TV_MODES = \[([^\]]*)\];)")));
  std::vector<std::string> want;
  for (const TvLayout& layout : TV_LAYOUTS) want.push_back("'" + std::string(layout.name) + "'");
  EXPECT_EQ(split(listed[1], ", "), want);
}
