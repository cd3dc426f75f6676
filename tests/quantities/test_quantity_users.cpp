// The users of the intro's numbers follow the intro: each figure a maker's
// tool, a generator's check or a benchmark gives is held against what the
// intro's own code does (its scroller, its dimming), never against a number
// written here. The suite runs these with the intro's values, and again in
// a build with other ones (follow_change.cmake), where a copy of a value
// left behind anywhere shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "display/layouts.h"
#include "fx/dim.h"
#include "fx/scroller.h"
#include "options.h"
#include "picture.h"
#include "support/process.h"

namespace {

// Frames the intro's scroller takes until the next character is first, and
// until the whole message has passed and it starts again.
struct ScrollerCounts {
  long per_character = 0;
  long pass = 0;
};

ScrollerCounts count_scroller_frames() {
  ScrollerCounts counts;
  ScrollerState at{0, 0, 0};
  int characters = 0;
  for (long frame = 1; frame <= 10000000; ++frame) {
    const int before = at.text_pos;
    advance_scroller(at);
    if (at.text_pos == before) continue;
    if (++characters == 1) counts.per_character = frame;
    if (at.text_pos == 0) {
      counts.pass = frame;
      break;
    }
  }
  return counts;
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A surface in the display's 16-bit format.
SDL_Surface* surface_565(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

void write_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A 24-bit bottom-up BMP of the screen's size: a grey ramp across, tinted
// down, so that the band holds levels of every kind.
std::string ramp_bmp() {
  const int w = SCREEN_WIDTH, h = SCREEN_HEIGHT, row = (w * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  write_le(bmp, 54 + row * h, 4);
  write_le(bmp, 0, 4);
  write_le(bmp, 54, 4);
  write_le(bmp, 40, 4);
  write_le(bmp, w, 4);
  write_le(bmp, h, 4);
  write_le(bmp, 1, 2);
  write_le(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) write_le(bmp, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < w; ++x) {
      const int v = x * 255 / (w - 1);
      line += static_cast<char>(v);                   // blue
      line += static_cast<char>(v * (h - y) / h);     // green
      line += static_cast<char>(v * (y + 40) / 280);  // red
    }
    line.resize(size_t(row), '\0');
    bmp += line;
  }
  return bmp;
}

class QuantityUsers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

}  // namespace

TEST_F(QuantityUsers, TheCaptureToolsPassIsTheScrollersPass) {
  const long pass = count_scroller_frames().pass;
  ASSERT_GT(pass, 0);
  std::string error;
  CaptureOptions video;
  std::vector<std::string> video_args = {"intro-capture", "--video", "pass.mp4"};
  std::vector<char*> argv;
  for (std::string& a : video_args) argv.push_back(a.data());
  ASSERT_TRUE(parse_options(int(argv.size()), argv.data(), video, error)) << error;
  EXPECT_EQ(video.video_range.first, 0);
  EXPECT_EQ(video.video_range.last, pass - 1) << "a video is one pass of the message by default";

  CaptureOptions every;
  std::vector<std::string> every_args = {"intro-capture", "--every", "1"};
  argv.clear();
  for (std::string& a : every_args) argv.push_back(a.data());
  ASSERT_TRUE(parse_options(int(argv.size()), argv.data(), every, error)) << error;
  EXPECT_EQ(last_frame_needed(every), pass - 1) << "--every alone covers one pass";
  EXPECT_TRUE(png_wanted(every, pass - 1));
  EXPECT_FALSE(png_wanted(every, pass));
  EXPECT_NE(std::string(usage_text()).find("(0-" + std::to_string(pass - 1) + ")"),
            std::string::npos)
      << usage_text();
}

TEST_F(QuantityUsers, TheBenchmarksSampleSpansOnePassAndEveryScrollPosition) {
  const ScrollerCounts counts = count_scroller_frames();
  const std::vector<ScrollerState> sample = sample_message_pass();
  ASSERT_EQ(long(sample.size()), (counts.pass + SAMPLE_STRIDE - 1) / SAMPLE_STRIDE)
      << "one sample every " << SAMPLE_STRIDE << " frames of a pass of " << counts.pass;
  // The scroller's own states at those frames, and every scroll position
  // of a character as often as any other, give or take one.
  ScrollerState at{0, 0, 0};
  std::vector<int> positions(size_t(GLYPH_SIZE), 0);
  for (long frame = 0, i = 0; frame < counts.pass; ++frame) {
    if (frame % SAMPLE_STRIDE == 0) {
      EXPECT_EQ(sample[size_t(i)].scroll_x, at.scroll_x) << "frame " << frame;
      EXPECT_EQ(sample[size_t(i)].text_pos, at.text_pos) << "frame " << frame;
      EXPECT_EQ(sample[size_t(i)].phase_base, at.phase_base) << "frame " << frame;
      ++positions[size_t(-at.scroll_x)];
      ++i;
    }
    advance_scroller(at);
  }
  int fewest = int(sample.size()), most = 0, used = 0;
  for (int n : positions) {
    if (n == 0) continue;
    ++used;
    fewest = std::min(fewest, n);
    most = std::max(most, n);
  }
  EXPECT_EQ(used, counts.per_character);
  EXPECT_LE(most - fewest, 1);
}

TEST_F(QuantityUsers, ThePictureGeneratorFindsEveryColourTheDimmingTurnsToTheKey) {
  // Every 16-bit colour once, dimmed by the intro.
  SDL_Surface* all = surface_565(256, 256);
  ASSERT_NE(all, nullptr);
  for (int p = 0; p < 65536; ++p) put_pixel16(all, p % 256, p / 256, static_cast<uint16_t>(p));
  dim_surface(all);
  int keyed = 0, missed = 0, flagged_bright = 0;
  for (int p = 0; p < 65536; ++p) {
    const uint16_t d = get_pixel16(all, p % 256, p / 256);
    const bool key = (d >> 11) <= 1 && ((d >> 5) & 63) <= 1 && (d & 31) <= 1;
    const int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    const Rgb colour{(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
    const bool flagged = dims_to_key(colour);
    keyed += key;
    if (key && !flagged) ++missed;
    // A colour whose dimmed copy keeps two levels or more in a channel is no key.
    if (flagged && ((d >> 11) >= 3 || ((d >> 5) & 63) >= 3 || (d & 31) >= 3)) ++flagged_bright;
  }
  SDL_FreeSurface(all);
  EXPECT_GT(keyed, 1);
  EXPECT_EQ(missed, 0) << "colours the intro dims to the key that the generator lets through";
  EXPECT_EQ(flagged_bright, 0) << "colours the generator refuses that the intro keeps visible";
}

TEST_F(QuantityUsers, TheMediaToolTellsThePassTheScrollerTakes) {
  const ScrollerCounts counts = count_scroller_frames();
  TempFolder tmp;
  write_file(tmp.path() + "/story.txt", "Hello there");
  ProcessCall call;
  call.argv = {INTRO_MEDIA_BINARY, "message", tmp.path() + "/story.txt", "--preview"};
  call.cwd = tmp.path();
  const ProcessResult r = run_process(call);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string want =
      "one pass of the message takes " + format("%.1f", double(counts.pass) / FRAME_RATE) + " s (" +
      std::to_string(MESSAGE_LENGTH) + " characters of " + std::to_string(counts.per_character) +
      " frames at " + std::to_string(FRAME_RATE) + " frames/s)";
  EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(QuantityUsers, TheMediaToolsBandReportIsTheIntrosDimming) {
  TempFolder tmp;
  write_file(tmp.path() + "/ramp.bmp", ramp_bmp());
  ProcessCall call;
  call.argv = {INTRO_MEDIA_BINARY, "picture", tmp.path() + "/ramp.bmp", "--out",
               tmp.path() + "/media"};
  call.cwd = tmp.path();
  const ProcessResult r = run_process(call);
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // What the intro makes of the picture the tool wrote: the display's
  // pixels, then the darker copy, over the band's rows.
  SDL_Surface* written = SDL_LoadBMP((tmp.path() + "/media/background.bmp").c_str());
  ASSERT_NE(written, nullptr) << SDL_GetError();
  SDL_Surface* shown = surface_565(SCREEN_WIDTH, SCREEN_HEIGHT);
  SDL_BlitSurface(written, nullptr, shown, nullptr);
  SDL_Surface* dimmed = SDL_ConvertSurface(shown, shown->format, SDL_SWSURFACE);
  dim_surface(dimmed);
  long readable = 0, total = 0;
  for (int y = SCROLL_BAND_TOP; y <= SCROLL_BAND_BOTTOM; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x, ++total) {
      Uint8 a[3], b[3];
      SDL_GetRGB(get_pixel16(shown, x, y), shown->format, &a[0], &a[1], &a[2]);
      SDL_GetRGB(get_pixel16(dimmed, x, y), dimmed->format, &b[0], &b[1], &b[2]);
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, a[c] - b[c]);
      readable += most >= 15;
    }
  SDL_FreeSurface(dimmed);
  SDL_FreeSurface(shown);
  SDL_FreeSurface(written);
  const std::string rows = "The band of letters (rows " + std::to_string(SCROLL_BAND_TOP) + "-" +
                           std::to_string(SCROLL_BAND_BOTTOM) + ")";
  EXPECT_NE(r.out.find(rows), std::string::npos) << rows << "\n" << r.out;
  const std::string share = format("%.1f", 100.0 * double(readable) / double(total)) +
                            " % of its pixels differ from their darkened copy";
  EXPECT_NE(r.out.find(share), std::string::npos) << share << "\n" << r.out;
}

// In the build with other values, that they were taken: otherwise the run
// there would show nothing.
TEST_F(QuantityUsers, TheBuildsValuesAreTheOnesAskedFor) {
  const char* asked = std::getenv("INTRO_QUANTITIES_ASKED");
  if (asked == nullptr) GTEST_SKIP() << "the intro's own values (no INTRO_QUANTITIES_ASKED)";
  int dim = 0, step = 0;
  ASSERT_EQ(std::sscanf(asked, "%d,%d", &dim, &step), 2) << asked;
  uint8_t table[256];
  build_dim_table(table);
  EXPECT_EQ(table[200], 200 * dim / 100);
  EXPECT_EQ(count_scroller_frames().per_character, GLYPH_SIZE / step);
}

// The makers' READMEs give one pass in figures; they are read by people, so
// a test compares them with the intro's (in the intro's own build only: the
// other build's values are no one's to document).
TEST_F(QuantityUsers, TheMakersReadmesGiveThePassTheScrollerTakes) {
  if (std::getenv("INTRO_QUANTITIES_ASKED") != nullptr)
    GTEST_SKIP() << "a build with other values than the documented ones";
  const ScrollerCounts counts = count_scroller_frames();
  const auto read = [](const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string capture = read(SOURCE_DIR "/makers/intro-capture/README.md");
  const std::string media = read(SOURCE_DIR "/makers/intro-media/README.md");
  ASSERT_FALSE(capture.empty());
  ASSERT_FALSE(media.empty());
  const std::string frames = std::to_string(counts.pass);
  const std::string grouped =
      frames.substr(0, frames.size() - 3) + "," + frames.substr(frames.size() - 3);
  EXPECT_NE(capture.find("One pass (" + grouped + " frames"), std::string::npos) << grouped;
  const std::string pass =
      "(" + std::to_string(MESSAGE_LENGTH) + " × " + std::to_string(counts.per_character) +
      " frames at " + std::to_string(FRAME_RATE) +
      " per second: " + format("%.1f", double(counts.pass) / FRAME_RATE) + " s)";
  EXPECT_NE(media.find(pass), std::string::npos) << pass;
}
