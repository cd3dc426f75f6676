// intro-media on files that nobody here made: pictures, fonts and modules
// from Debian packages (and ImageMagick's conversions of them), texts in
// UTF-8. Every result must pass the build's own media checks; every refusal
// must say what to do.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "music_measure.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string ICON =
    "/usr/share/icons/Adwaita/512x512/places/folder-pictures.png";  // adwaita-icon-theme
const std::string WALLPAPER =
    "/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png";  // desktop-base
const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string LIBERATION = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
const std::string FREEFONT = "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf";
const std::string OPENSYMBOL =
    "/usr/share/fonts/truetype/libreoffice/opens___.ttf";  // fonts-opensymbol

ProcessResult run(std::vector<std::string> argv, int timeout = 120) {
  ProcessCall launch;
  launch.argv = std::move(argv);
  launch.timeout_seconds = timeout;
  launch.env = {{"SDL_VIDEODRIVER", "dummy"}};
  return run_process(launch);
}

ProcessResult media(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> argv = {INTRO_MEDIA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--out");
  argv.push_back(out);
  return run(argv);
}

// The build's embed step on a media folder, its gaps filled from assets/.
ProcessResult build_checks(const std::string& folder) {
  std::vector<std::string> argv = {CMAKE_COMMAND};
  const char* kinds[4][2] = {{"MUSIC", "music.s3m"},
                             {"BACKGROUND", "background.bmp"},
                             {"FONT", "font.bmp"},
                             {"MESSAGE", "message.txt"}};
  for (auto& k : kinds) {
    const std::string mine = folder + "/" + k[1];
    argv.push_back(std::string("-D") + k[0] + "=" +
                   (fs::exists(mine) ? mine : std::string(ASSETS_DIR) + "/" + k[1]));
  }
  argv.push_back("-DOUTPUT=" + folder + "/embedded.cpp");
  argv.push_back("-P");
  argv.push_back(EMBED_SCRIPT);
  return run(argv);
}

void expect_accepted_by_build(const std::string& folder) {
  const ProcessResult r = build_checks(folder);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  fs::remove(folder + "/embedded.cpp");
}

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// 8-bit RGB of a picture as SDL decodes it for the intro.
std::vector<uint8_t> bmp_rgb(const std::string& path, int& w, int& h) {
  std::vector<uint8_t> rgb;
  SDL_Surface* s = SDL_LoadBMP(path.c_str());
  if (s == nullptr) return rgb;
  w = s->w, h = s->h;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const uint8_t index = static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x];
      const SDL_Color c = s->format->palette->colors[index];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  SDL_FreeSurface(s);
  return rgb;
}

std::vector<uint8_t> png_rgb(const std::string& path, int& w, int& h) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return rgb;
  png.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  w = static_cast<int>(png.width), h = static_cast<int>(png.height);
  return rgb;
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

// ---------------------------------------------------------------- pictures

struct PictureCase {
  const char* name;
  std::vector<std::string>
      make;  // ImageMagick arguments after the source, "" for the source itself
  std::string source;
  // Header facts of the made file, so the case really is of that form.
  size_t header_at;
  uint32_t header_value;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, BecomeABackgroundTheBuildAcceptsAndThatLooksLikeTheSource) {
  const PictureCase& c = GetParam();
  TempFolder tmp;
  std::string input = c.source;
  if (!c.make.empty()) {
    // The last argument names the file, after ImageMagick's "FORMAT:" if any.
    const std::string target = c.make.back();
    const size_t colon = target.find(':');
    const std::string name = colon == std::string::npos ? target : target.substr(colon + 1);
    input = tmp / name;
    std::vector<std::string> argv = {CONVERT, c.source};
    argv.insert(argv.end(), c.make.begin(), c.make.end() - 1);
    argv.push_back((colon == std::string::npos ? "" : target.substr(0, colon + 1)) + input);
    const ProcessResult made = run(argv);
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }
  if (c.header_at) {
    const std::string bytes = read_file(input);
    ASSERT_GT(bytes.size(), c.header_at + 4);
    ASSERT_EQ(le32(bytes, c.header_at), c.header_value)
        << "the fixture is not of the form the case is about";
  }
  const ProcessResult r = media({"picture", input}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Wrote " + tmp / "m/background.bmp"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("of its pixels differ from their darkened copy"), std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::exists(tmp / "m/preview.png"));
  expect_accepted_by_build(tmp / "m");

  // Against ImageMagick's own scaling of the same picture over black:
  // a flipped, mirrored, shifted or colour-swapped result is far off.
  const ProcessResult ref =
      run({CONVERT, input, "-background", "black", "-flatten", "-resize", "320x240^", "-gravity",
           "center", "-extent", "320x240", "-depth", "8", tmp / "ref.png"});
  ASSERT_EQ(ref.exit_status, 0) << ref.err;
  int w = 0, h = 0, rw = 0, rh = 0;
  const std::vector<uint8_t> mine = bmp_rgb(tmp / "m/background.bmp", w, h);
  const std::vector<uint8_t> theirs = png_rgb(tmp / "ref.png", rw, rh);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  ASSERT_EQ(rw, 320);
  ASSERT_EQ(rh, 240);
  ASSERT_EQ(mine.size(), theirs.size());
  EXPECT_LT(mean_difference(mine, theirs), 8.0);
}

INSTANTIATE_TEST_SUITE_P(
    FromDebianPackages, Pictures,
    ::testing::Values(
        PictureCase{"IconWithTransparency", {}, ICON, 0, 0},
        PictureCase{"Wallpaper", {}, WALLPAPER, 0, 0},
        PictureCase{"Photograph", {"rose.png"}, "rose:", 0, 0},
        PictureCase{"SixteenColourPng", {"-colors", "16", "PNG8:c16.png"}, WALLPAPER, 0, 0},
        PictureCase{"BmpWith124ByteHeader", {"v5.bmp"}, ICON, 14, 124},
        PictureCase{"RleCompressedBmp",
                    {"-colors", "256", "-compress", "RLE", "BMP3:rle.bmp"},
                    WALLPAPER,
                    30,
                    1},
        PictureCase{"ShortPaletteBmp",
                    {"-colors", "256", "-type", "Palette", "BMP3:short.bmp"},
                    WALLPAPER,
                    0,
                    0},
        PictureCase{"GreyscaleJpeg", {"-colorspace", "Gray", "grey.jpg"}, "rose:", 0, 0}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(Picture, NoUsedColourDimsToBlackAndTheMovesAreReported) {
  // The icon stands on black: most of the picture is the darkest colour.
  TempFolder tmp;
  const ProcessResult r = media({"picture", ICON}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("very dark colours"), std::string::npos) << r.out;
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = bmp_rgb(tmp / "m/background.bmp", w, h);
  ASSERT_EQ(rgb.size(), 320u * 240 * 3);
  long unsafe = 0;
  for (size_t p = 0; p < rgb.size(); p += 3)
    if ((rgb[p] >> 3) <= 1 && (rgb[p + 1] >> 2) <= 1 && (rgb[p + 2] >> 3) <= 1) ++unsafe;
  EXPECT_EQ(unsafe, 0);
}

struct BandCase {
  const char* name;
  const char* colour;  // an ImageMagick colour filling the whole picture
  const char* readable;
  bool dark_warning, red_warning;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class BandReports : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandReports, TellHowTheLettersWillRead) {
  TempFolder tmp;
  const ProcessResult made =
      run({CONVERT, "-size", "400x300", std::string("xc:") + GetParam().colour, tmp / "flat.png"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const ProcessResult r = media({"picture", tmp / "flat.png"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(std::string("  ") + GetParam().readable + " of its pixels differ"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Warning: the picture is dark") != std::string::npos,
            GetParam().dark_warning)
      << r.out;
  EXPECT_EQ(r.out.find("close to red, where") != std::string::npos, GetParam().red_warning)
      << r.out;
}

// On the 16-bit display grey 16 shows as 16 and dims to 8; grey 32 shows as
// 33 and dims to 16, 17 levels darker.
INSTANTIATE_TEST_SUITE_P(
    FlatPictures, BandReports,
    ::testing::Values(BandCase{"Black", "black", "0.0 %", true, false},
                      BandCase{"TooDark", "rgb(16,16,16)", "0.0 %", true, false},
                      BandCase{"BrightEnough", "rgb(32,32,32)", "100.0 %", false, false},
                      BandCase{"White", "white", "100.0 %", false, false},
                      BandCase{"Red", "rgb(230,20,20)", "100.0 %", false, true}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(Picture, FitAndCropPlaceThePictureAsAsked) {
  TempFolder tmp;
  // Fit: a wide picture gets bars of the matte above and below.
  ProcessResult r = media({"picture", WALLPAPER, "--fit", "fit", "--matte", "0000ff"}, tmp / "fit");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = bmp_rgb(tmp / "fit/background.bmp", w, h);
  ASSERT_EQ(rgb.size(), 320u * 240 * 3);
  for (int y : {0, 239}) {
    const uint8_t* p = &rgb[(size_t(y) * 320 + 160) * 3];
    EXPECT_LE(p[0], 8) << y;
    EXPECT_GE(p[2], 240) << y;
  }
  // A crop of the icon's top-left quarter is its folder tab, not the camera in the middle.
  r = media({"picture", ICON, "--fit", "0,0,256,192"}, tmp / "crop");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const ProcessResult ref =
      run({CONVERT, ICON, "-background", "black", "-flatten", "-crop", "256x192+0+0", "-resize",
           "320x240!", "-depth", "8", tmp / "ref.png"});
  ASSERT_EQ(ref.exit_status, 0) << ref.err;
  int rw = 0, rh = 0;
  rgb = bmp_rgb(tmp / "crop/background.bmp", w, h);
  const std::vector<uint8_t> theirs = png_rgb(tmp / "ref.png", rw, rh);
  ASSERT_EQ(rgb.size(), theirs.size());
  EXPECT_LT(mean_difference(rgb, theirs), 8.0);
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after "picture"
  const char* says;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PictureRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PictureRefusals, SayWhatToDoAndWriteNothing) {
  TempFolder tmp;
  write_file(tmp / "notes.png", "just some text, not a picture\n");
  write_file(tmp / "cut.png", read_file(ICON).substr(0, 300));
  ASSERT_EQ(run({CONVERT, "rose:", "-colorspace", "CMYK", tmp / "print.jpg"}).exit_status, 0);
  std::vector<std::string> args = {"picture"};
  for (const std::string& a : GetParam().args)
    args.push_back(a.rfind("TMP/", 0) == 0 ? tmp / a.substr(4) : a);
  const ProcessResult r = media(args, tmp / "m");
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/background.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureRefusals,
    ::testing::Values(
        Refusal{"NotAPicture", {"TMP/notes.png"}, "save it as PNG first"},
        Refusal{"CutShortPng", {"TMP/cut.png"}, "damaged"},
        Refusal{"CmykJpeg", {"TMP/print.jpg"}, "save it as an RGB JPEG or a PNG first"},
        Refusal{"CropOutside", {ICON, "--fit", "400,400,200,200"}, "does not lie inside"},
        Refusal{"BadFit", {ICON, "--fit", "stretch"}, "--fit takes fill, fit or X,Y,W,H"},
        // Past int: once an overflow in the scaler, the other shown as 1215752191.
        Refusal{"CropAtTheLargestInt",
                {ICON, "--fit", "2147483647,0,10,10"},
                "not '2147483647,0,10,10'"},
        Refusal{"CropPastLong", {ICON, "--fit", "0,0,99999999999,10"}, "not '0,0,99999999999,10'"},
        Refusal{"CropOfFiveNumbers", {ICON, "--fit", "0,0,10,10,5"}, "not '0,0,10,10,5'"},
        Refusal{"Missing", {"TMP/none.png"}, "no such file: check the name"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A run-length coded BMP (RLE8 at 8 bits, RLE4 at 4) of w x h pixels with a
// 16-colour palette and `data` as its runs.
std::string rle_bmp(int bpp, int w, int h, const std::string& data) {
  std::string b(14 + 40 + 16 * 4, '\0');
  const auto put = [&b](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 255);
  };
  b[0] = 'B', b[1] = 'M';
  put(2, uint32_t(b.size() + data.size()), 4);
  put(10, uint32_t(b.size()), 4);
  put(14, 40, 4), put(18, uint32_t(w), 4), put(22, uint32_t(h), 4), put(26, 1, 2);
  put(28, uint32_t(bpp), 2), put(30, bpp == 8 ? 1 : 2, 4), put(46, 16, 4);
  for (int i = 0; i < 16; ++i) put(54 + 4 * size_t(i), uint32_t(i * 0x111111), 3);
  return b + data;
}

std::string repeated(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(Picture, CutOrOverlongRunLengthBmpsAreRefusedAndWholeOnesRead) {
  TempFolder tmp;
  ASSERT_EQ(run({CONVERT, WALLPAPER, "-resize", "96x54", "-colors", "200", "-compress", "RLE",
                 "BMP3:" + tmp / "whole.bmp"})
                .exit_status,
            0);
  const std::string whole = read_file(tmp / "whole.bmp");
  ASSERT_EQ(le32(whole, 30), 1u) << "ImageMagick wrote no RLE8";
  const size_t runs_at = le32(whole, 10), runs = whole.size() - runs_at;
  const std::string end_of_row("\0\0", 2), end_of_picture("\0\1", 2);
  const std::string no_move("\0\2\0\0", 4);  // a move by 0, 0
  struct {
    const char* name;
    std::string file;
    const char* says;  // nullptr: accepted
  } cases[] = {
      {"Whole", whole, nullptr},
      {"CutAtATenth", whole.substr(0, runs_at + runs / 10), "its RLE data are cut short"},
      {"CutInHalf", whole.substr(0, runs_at + runs / 2), "its RLE data are cut short"},
      {"CutBeforeTheEnd", whole.substr(0, whole.size() - 20), "its RLE data are cut short"},
      {"Rle4CutInARow", rle_bmp(4, 4, 2, std::string("\4\x12", 2) + end_of_row + "\2"),
       "its RLE data are cut short"},
      // Stopped by the end of the picture or its last pixel, whatever follows.
      {"Rle4Whole",
       rle_bmp(4, 4, 2, std::string("\4\x12", 2) + end_of_row + "\4\x34" + end_of_picture),
       nullptr},
      {"LastPixelPlacedThenRunsToTheFileEnd", rle_bmp(8, 1, 1, "\1\5" + repeated("\xFF\1", 100000)),
       nullptr},
      // Each operation changes nothing; more of them than pixels is damage.
      {"EndlessMovesByNothing",
       rle_bmp(8, 2, 2, repeated(no_move, 100000) + "\2\1" + end_of_row + "\2\1"),
       "its RLE data hold far more runs than its 2 x 2 pixels need: the file is damaged"},
  };
  for (const auto& c : cases) {
    write_file(tmp / "p.bmp", c.file);
    const ProcessResult r = media({"picture", tmp / "p.bmp"}, tmp / "m");
    if (c.says == nullptr) {
      EXPECT_EQ(r.exit_status, 0) << c.name << "\n" << r.err;
      EXPECT_TRUE(fs::exists(tmp / "m/background.bmp")) << c.name;
    } else {
      EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
      EXPECT_FALSE(fs::exists(tmp / "m/background.bmp")) << c.name;
    }
    fs::remove_all(tmp / "m");
  }
}

// ------------------------------------------------------------------- fonts

// Pixel index (0 black, 1 body, 2 outline) of the strip at x, y (top row 0).
int strip_pixel(const std::string& bmp, int x, int y) {
  const unsigned char byte =
      static_cast<unsigned char>(bmp[118 + size_t(19 - y) * 592 + size_t(x) / 2]);
  return x % 2 ? byte & 15 : byte >> 4;
}

struct FontCase {
  const char* name;
  std::string file;
  std::string missing;  // the characters the report must list as lacking, "" for none
};
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

class Fonts : public ::testing::TestWithParam<FontCase> {};

TEST_P(Fonts, GiveAStripTheBuildAcceptsWithEveryGlyphTheFontHas) {
  const FontCase& c = GetParam();
  TempFolder tmp;
  const ProcessResult r = media({"font", c.file}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  expect_accepted_by_build(tmp / "m");
  if (c.missing.empty())
    EXPECT_EQ(r.out.find("no glyph"), std::string::npos) << r.out;
  else
    EXPECT_NE(r.out.find("no glyph for " + std::to_string((c.missing.size() + 1) / 2) +
                         " characters: " + c.missing),
              std::string::npos)
        << r.out;
  const std::string bmp = read_file(tmp / "m/font.bmp");
  ASSERT_EQ(bmp.size(), 11958u);
  for (int code = 32; code <= 90; ++code) {
    int body = 0, edge = 0, border = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const int v = strip_pixel(bmp, (code - 32) * 20 + x, y);
        body += v == 1;
        edge += v == 2;
        // Letters keep clear of the cell's sides, or they run together; marks
        // that belong to the letter before or after them stand against it.
        const bool set_against =
            std::string(".,:;!?()").find(static_cast<char>(code)) != std::string::npos;
        if (v != 0 && !set_against && (x == 0 || x == 19)) ++border;
        EXPECT_LE(v, 2);
      }
    const bool lacking =
        code == ' ' || c.missing.find(static_cast<char>(code)) != std::string::npos;
    // A thin mark (a hyphen, a small stop) may come out as outline only: a
    // body that thin would leave gaps in the outline on the wave.
    const bool stroked = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    if (stroked || lacking) {
      EXPECT_EQ(body > 0, !lacking) << "code " << code;
    }
    EXPECT_EQ(edge > 0, !lacking) << "code " << code;
    EXPECT_EQ(border, 0) << "code " << code;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FromDebianPackages, Fonts,
    ::testing::Values(
        FontCase{"DejaVu", DEJAVU, ""}, FontCase{"Liberation", LIBERATION, ""},
        FontCase{"FreeFont", FREEFONT, ""},
        // The longest search of the fonts here: the fitting's bound must leave room for it.
        FontCase{"LiberationMonoBoldItalic",
                 "/usr/share/fonts/truetype/liberation/LiberationMono-BoldItalic.ttf", ""},
        FontCase{"OpenSymbolLacksLetters", OPENSYMBOL,
                 "$ ' @ A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

TEST(Font, AMessageUsingGlyphsTheFontLacksIsPointedOut) {
  TempFolder tmp;
  write_file(tmp / "story.txt", "123 + 456 = 579");
  ASSERT_EQ(media({"message", tmp / "story.txt"}, tmp / "m").exit_status, 0);
  ProcessResult r = media({"font", OPENSYMBOL}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.find("uses characters that"), std::string::npos)
      << r.out;  // digits and marks: all there
  write_file(tmp / "story.txt", "Hello 42");
  r = media({"message", tmp / "story.txt"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("has no glyph for: E H L O (they show as gaps)"), std::string::npos)
      << r.out;
}

TEST(Font, DejaVuGivesTheCommittedStripButForItsHandDrawnGlyphs) {
  // The generator and the tool share one rasteriser: the same face and
  // choices give the same cells, apart from those the generator draws by hand.
  const std::string hand_drawn = "@AB8EIMW69.,:;!?*";
  TempFolder tmp;
  ASSERT_EQ(media({"font", DEJAVU}, tmp / "m").exit_status, 0);
  const std::string mine = read_file(tmp / "m/font.bmp"),
                    committed = read_file(std::string(ASSETS_DIR) + "/font.bmp");
  ASSERT_EQ(mine.size(), committed.size());
  int differing_elsewhere = 0, differing_hand_drawn = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 1180; ++x) {
      const bool differ = strip_pixel(mine, x, y) != strip_pixel(committed, x, y);
      const bool hand = hand_drawn.find(static_cast<char>(x / 20 + 32)) != std::string::npos;
      (hand ? differing_hand_drawn : differing_elsewhere) += differ;
    }
  EXPECT_EQ(differing_elsewhere, 0);
  EXPECT_GT(differing_hand_drawn, 0);
}

TEST(Font, WeightChangesTheLetters) {
  TempFolder tmp;
  ASSERT_EQ(media({"font", LIBERATION, "--weight", "0"}, tmp / "light").exit_status, 0);
  ASSERT_EQ(media({"font", LIBERATION, "--weight", "128"}, tmp / "heavy").exit_status, 0);
  auto count = [](const std::string& bmp, int index) {
    long n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 1180; ++x) n += strip_pixel(bmp, x, y) == index;
    return n;
  };
  const std::string light = read_file(tmp / "light/font.bmp"),
                    heavy = read_file(tmp / "heavy/font.bmp");
  EXPECT_GT(count(heavy, 1), count(light, 1) * 11 / 10);
  const ProcessResult bad = media({"font", LIBERATION, "--weight", "500"}, tmp / "bad");
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_NE(bad.err.find("--weight takes a whole number from 0 to 128"), std::string::npos)
      << bad.err;
}

TEST(Font, AFileThatIsNoFontIsRefused) {
  TempFolder tmp;
  const ProcessResult r = media({"font", ICON}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("TrueType .ttf or OpenType .otf"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/font.bmp"));
}

// ---------------------------------------------------------------- messages

std::string padded(const std::string& text) {
  std::string m = std::string(20, ' ') + text;
  m.resize(823, ' ');
  return m;
}

struct MessageCase {
  const char* name;
  std::string input;
  std::string expected;  // the text after the 20 spaces, before the padding
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, BecomeTheScrollTextTheBuildAccepts) {
  TempFolder tmp;
  write_file(tmp / "story.txt", GetParam().input);
  const ProcessResult r = media({"message", tmp / "story.txt"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(tmp / "m/message.txt"), padded(GetParam().expected));
  expect_accepted_by_build(tmp / "m");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        MessageCase{"AccentsQuotesDashes",
                    "Caf\xC3\xA9 \xE2\x80\x9Cna\xC3\xAF"
                    "ve\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s Stra\xC3\x9F"
                    "e, \xC3\x85ngstr\xC3\xB6m\xE2\x80\xA6",
                    "CAFE \"NAIVE\" - IT'S STRASSE, ANGSTROM..."},
        MessageCase{"WhitespaceCollapsed",
                    "\xEF\xBB\xBF  one\ttwo\r\n\n   three\xC2\xA0"
                    "four  \n",
                    "ONE TWO THREE FOUR"},
        MessageCase{"ExactlyFull", std::string(803, 'A'), std::string(803, 'A')},
        MessageCase{"InvertedMarksDropped", "\xC2\xBFQu\xC3\xA9?\t\xC2\xA1S\xC3\xAD!", "QUE? SI!"},
        MessageCase{"SignsToTheirNearestForm",
                    "\xC2\xAB"
                    "10 \xE2\x82\xAC\xC2\xBB \xE2\x80\x93 [a] {b} \xC2\xBD\xE2\x80\xA6",
                    "\"10 EUR\" - (A) (B) 1/2..."},
        MessageCase{"OtherSignsDropped", "snow\xE2\x98\x83man ~ ok", "SNOWMAN OK"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

struct MessageRefusal {
  const char* name;
  std::string input;
  std::vector<std::string> says;
};
void PrintTo(const MessageRefusal& c, std::ostream* os) { *os << c.name; }

class MessageRefusals : public ::testing::TestWithParam<MessageRefusal> {};

TEST_P(MessageRefusals, SayWhereAndWhy) {
  TempFolder tmp;
  write_file(tmp / "story.txt", GetParam().input);
  const ProcessResult r = media({"message", tmp / "story.txt"}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1);
  for (const std::string& s : GetParam().says)
    EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/message.txt"));
}

std::string words(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += "word" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRefusals,
    ::testing::Values(
        MessageRefusal{"Empty", "", {"the text is empty"}},
        MessageRefusal{"OnlySpaces", " \t\n ", {"the text is empty"}},
        // 200 words of 5 to 7 characters and their spaces: 1,489 characters, 686 too many;
        // the 803rd is in the 115th word, on the 12th line.
        MessageRefusal{
            "TooLong", words(200), {"686 characters too long", "\"WORD114\" (line 12, column 33)"}},
        MessageRefusal{"OneOver", std::string(804, 'B'), {"1 characters too long"}},
        MessageRefusal{"OnlySignsTheFontLacks", "\xE2\x98\x83 ~", {"the text is empty"}},
        MessageRefusal{
            "NotUtf8", "caf\xE9 latin-1", {"line 1, column 4: bytes that are not UTF-8"}}),
    [](const ::testing::TestParamInfo<MessageRefusal>& info) {
      return std::string(info.param.name);
    });

TEST(Message, EveryChangeIsReportedWhereItWas) {
  TempFolder tmp;
  write_file(tmp / "story.txt", "ok\n\xC2\xBFya?\tno\xE2\x80\xA6 \xE2\x98\x83");
  const ProcessResult r = media({"message", tmp / "story.txt"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const char* s :
       {"line 2, column 1: '\xC2\xBF' (U+00BF) dropped", "line 2, column 5: a tab -> a space",
        "line 2, column 8: '\xE2\x80\xA6' (U+2026) -> ...",
        "line 2, column 10: '\xE2\x98\x83' (U+2603) dropped"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  EXPECT_EQ(read_file(tmp / "m/message.txt"), padded("OK YA? NO..."));
}

TEST(Message, StrictRefusesWhatTheFontLacksAndSaysWhere) {
  TempFolder tmp;
  write_file(tmp / "story.txt", "fine \xC3\xA9\nbut ~ and {x} \xE2\x82\xAC");
  const ProcessResult r = media({"message", tmp / "story.txt", "--strict"}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1);
  for (const char* s : {"line 2, column 5: '~'", "line 2, column 11: '{'", "line 2, column 13: '}'",
                        "line 2, column 15: U+20AC"})
    EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
  EXPECT_EQ(r.err.find("line 1"), std::string::npos) << "accents still become their letters\n"
                                                     << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/message.txt"));
}

TEST(Message, PreviewTellsThePassAndWritesNothing) {
  TempFolder tmp;
  write_file(tmp / "story.txt", "Hello there");
  const ProcessResult r = media({"message", tmp / "story.txt", "--preview"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("one pass of the message takes 274.3 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|                    HELLO THERE"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(tmp / "m/message.txt"));
}

// ------------------------------------------------------------------ modules

TEST(Music, TrackerWrittenS3mIsDescribedAsTheIntroPlaysIt) {
  TempFolder tmp;
  const ProcessResult r = media({"music", TEST_MODULES "/test.s3m"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("2 enabled channels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("then it ends"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the rest of the first pass of the message"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Peak "), std::string::npos) << r.out;
  EXPECT_EQ(read_file(tmp / "m/music.s3m"), read_file(TEST_MODULES "/test.s3m"));
  expect_accepted_by_build(tmp / "m");
}

TEST(Music, TheProjectsModuleMatchesItsKnownLength) {
  TempFolder tmp;
  const ProcessResult r = media({"music", std::string(ASSETS_DIR) + "/music.s3m"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The same song through openmpt123, an independent player: its length in seconds.
  const ProcessResult other =
      run({OPENMPT123, "--info", "--subsong", "0", std::string(ASSETS_DIR) + "/music.s3m"});
  ASSERT_EQ(other.exit_status, 0) << other.err;
  const size_t at = (other.out + other.err).find("Duration...: ");
  ASSERT_NE(at, std::string::npos) << other.out << other.err;
  int minutes = 0;
  double seconds = 0;
  ASSERT_EQ(std::sscanf((other.out + other.err).c_str() + at + 13, "%d:%lf", &minutes, &seconds),
            2);
  const size_t played = r.out.find("Played as the intro plays it: ");
  ASSERT_NE(played, std::string::npos) << r.out;
  const double ours = std::atof(r.out.c_str() + played + 30);
  EXPECT_NEAR(ours, minutes * 60 + seconds, 1.0) << r.out;
}

// A small S3M of one pattern (64 rows, speed 6, tempo 125: 7.68 s): a note
// on row 0 and, with `jump`, the effect B00 (jump to order 0) on row 63.
std::string tiny_s3m(bool jump) {
  std::string m(0x70, '\0');
  auto put16 = [&](size_t at, unsigned v) { m[at] = char(v & 255), m[at + 1] = char(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  std::memcpy(&m[0], "LOOP TEST", 9);
  m[0x1C] = 0x1A, m[0x1D] = 16;
  put16(0x20, 2), put16(0x22, 1), put16(0x24, 1), put16(0x28, 0x1320), put16(0x2A, 2);
  std::memcpy(&m[0x2C], "SCRM", 4);
  m[0x30] = 64, m[0x31] = 6, m[0x32] = 125, m[0x33] = char(0xB0);
  for (int ch = 0; ch < 32; ++ch) m[0x40 + ch] = char(ch == 0 ? 0 : 255);
  m[0x60] = 0, m[0x61] = char(255);  // orders: pattern 0, end
  put16(0x62, 0x70 / 16);            // the instrument
  const size_t sample_at = 0xC0, length = 2000, pattern_at = sample_at + length;  // 0x890
  put16(0x64, pattern_at / 16);
  std::string ins(80, '\0');
  ins[0] = 1;
  ins[0x0E] = char(sample_at / 16);
  m += ins;
  put32(0x70 + 0x10, length), put32(0x70 + 0x18, length);
  m[0x70 + 0x1C] = 64, m[0x70 + 0x1F] = 1;  // volume, looped sample
  put32(0x70 + 0x20, 8363);
  std::memcpy(&m[0x70 + 0x4C], "SCRS", 4);
  for (size_t i = 0; i < length; ++i) m += char(i % 40 < 20 ? 128 + 60 : 128 - 60);
  std::string rows = {char(0x20), char(0x40), char(1), char(0)};  // row 0: C-4, instrument 1
  rows += std::string(62, '\0');
  if (jump) rows += {char(0x80), char(2), char(0)};  // row 63: B00
  rows += '\0';
  m += char((rows.size() + 2) & 255);
  m += char((rows.size() + 2) >> 8);
  m += rows;
  // Trackers pad to whole paragraphs; the loader takes the file's end
  // right after the last row for a cut pattern.
  m.resize((m.size() + 16) / 16 * 16, '\0');
  return m;
}

TEST(Music, ALoopIsToldFromAnEnd) {
  TempFolder tmp;
  for (bool jump : {false, true}) {
    const std::string name = jump ? "loops.s3m" : "ends.s3m";
    write_file(tmp / name, tiny_s3m(jump));
    const ProcessResult r = media({"music", tmp / name}, tmp / "m");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("1 enabled channels"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Played as the intro plays it: 7.7 s"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("jumps back and plays on") != std::string::npos, jump) << r.out;
    EXPECT_EQ(r.out.find("Warning: it ends after") != std::string::npos, !jump) << r.out;
  }
}

// A song of our own: patterns of 64 rows at speed 6, tempo 125 (0.12 s a
// row, 7.68 s a pattern); one looped square-wave sample; every pattern
// strikes a note on each channel at row 0, and `cells` add effects.
constexpr double ROW_SECONDS = 0.12;
struct Cell {
  int row, channel, command,
      info;  // command 2 = B (jump), 3 = C (break); NOTE_ONLY a note, no effect
};
constexpr int NOTE_ONLY = -1;
struct Song {
  std::vector<int> orders;  // 254 "+++", 255 "---"
  std::vector<std::vector<Cell>> patterns;
  int channels = 2, sample_volume = 24, amplitude = 60, global_volume = 64;
  // Header byte 0x35: 252 says a channel pan table follows the pointers, here
  // with no room left for it, so that it overlaps the instrument's header.
  int pan_table = 0;
};

std::string build_s3m(const Song& song) {
  std::vector<int> orders = song.orders;
  if (orders.size() % 2) orders.push_back(255);
  const size_t npat = song.patterns.size();
  std::string m(0x60, '\0');
  auto put16 = [&](size_t at, unsigned v) { m[at] = char(v & 255), m[at + 1] = char(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  auto align = [&] { m.resize((m.size() + 15) / 16 * 16, '\0'); };
  std::memcpy(&m[0], "OWN SONG", 8);
  m[0x1C] = 0x1A, m[0x1D] = 16;
  put16(0x20, unsigned(orders.size())), put16(0x22, 1), put16(0x24, unsigned(npat));
  put16(0x28, 0x1320), put16(0x2A, 2);
  std::memcpy(&m[0x2C], "SCRM", 4);
  m[0x30] = char(song.global_volume), m[0x31] = 6, m[0x32] = 125, m[0x33] = char(0xB0);
  m[0x35] = char(song.pan_table);
  for (int ch = 0; ch < 32; ++ch) m[0x40 + ch] = char(ch < song.channels ? (ch % 2 ? 8 : 0) : 255);
  for (int o : orders) m += char(o);
  const size_t pointers = m.size();
  m += std::string(2 * (1 + npat), '\0');
  align();
  const size_t ins = m.size(), length = 2000;
  m += std::string(80, '\0');
  align();
  const size_t sample = m.size();
  put16(pointers, unsigned(ins / 16));
  m[ins] = 1;
  m[ins + 0x0E] = char((sample / 16) & 255), m[ins + 0x0F] = char((sample / 16) >> 8);
  put32(ins + 0x10, length), put32(ins + 0x18, length);
  m[ins + 0x1C] = char(song.sample_volume), m[ins + 0x1F] = 1;
  put32(ins + 0x20, 8363);
  std::memcpy(&m[ins + 0x4C], "SCRS", 4);
  for (size_t i = 0; i < length; ++i)
    m += char(i % 40 < 20 ? 128 + song.amplitude : 128 - song.amplitude);
  for (size_t p = 0; p < npat; ++p) {
    align();
    put16(pointers + 2 + 2 * p, unsigned(m.size() / 16));
    std::string rows;
    for (int row = 0; row < 64; ++row) {
      // One event a cell, in the order given (a channel may have more than one on a row).
      for (int ch = 0; ch < song.channels; ++ch) {
        std::vector<const Cell*> cells;
        for (const Cell& c : song.patterns[p])
          if (c.row == row && c.channel == ch) cells.push_back(&c);
        if (row == 0 && cells.empty()) cells.push_back(nullptr);
        for (size_t i = 0; i < cells.size(); ++i) {
          const bool note = (row == 0 && i == 0) || (cells[i] && cells[i]->command == NOTE_ONLY);
          const bool effect = cells[i] && cells[i]->command != NOTE_ONLY;
          rows += char(ch | (note ? 32 : 0) | (effect ? 128 : 0));
          if (note) rows += {char(0x40 + 2 * ch), char(1)};
          if (effect) rows += {char(cells[i]->command), char(cells[i]->info)};
        }
      }
      rows += '\0';
    }
    put16(m.size(), unsigned(rows.size() + 2));
    m += "..";
    put16(m.size() - 2, unsigned(rows.size() + 2));
    m += rows;
  }
  align();
  return m;
}

// Seconds in the tool's report after `label`.
double reported(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + label.size());
}

Render play_as_intro(const std::string& module, double seconds, double after_loop) {
  Render r;
  std::string error;
  EXPECT_TRUE(render_module(std::vector<uint8_t>(module.begin(), module.end()), seconds, after_loop,
                            -1, false, r, error))
      << error;
  return r;
}

// Frames from the start that two renders share exactly.
size_t same_frames(const Render& a, const Render& b) {
  size_t n = 0;
  while (n < a.count() && n < b.count() && a.frames[2 * n] == b.frames[2 * n] &&
         a.frames[2 * n + 1] == b.frames[2 * n + 1])
    ++n;
  return n;
}

struct LoopCase {
  const char* name;
  Song song;
  std::vector<std::string> options;
  double ends_at;     // seconds: where the song stops or first jumps back as it is
  int loop_position;  // where the jump must go, as libmikmod counts positions
  double loop_point;  // seconds into the song at which that position starts
  std::string says;   // the edit, in the report
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class Loops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loops, JumpBackWhereTheReportSaysWithTheSongBeforeItUnchanged) {
  const LoopCase& c = GetParam();
  TempFolder tmp;
  const std::string original = build_s3m(c.song);
  write_file(tmp / "song.s3m", original);
  std::vector<std::string> args = {"music", tmp / "song.s3m"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProcessResult r = media(args, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  EXPECT_NEAR(reported(r.out, "Now it plays "), c.ends_at, 0.05) << r.out;
  const std::string written = read_file(tmp / "m/music.s3m");
  expect_accepted_by_build(tmp / "m");

  const Render before = play_as_intro(original, c.ends_at + 1, -1);
  const Render after = play_as_intro(written, c.ends_at + 30, 20);
  // libmikmod moves to the jump's target as the jump's row starts, so the
  // render sees the jump one row (0.12 s) before its row ends.
  EXPECT_NEAR(after.loop_at, c.ends_at - ROW_SECONDS, 0.01);
  EXPECT_EQ(after.loop_to, c.loop_position);
  EXPECT_FALSE(after.ended) << "still playing 20 s after the jump";
  // Up to the jump (within the render's 64-frame step) sample for sample the same.
  EXPECT_GE(double(same_frames(before, after)), (c.ends_at - 0.003) * kMixRate);
  // After it, the loop point's music: the same level as there in the song.
  const Render song = play_as_intro(original, c.loop_point + 3, -1);
  EXPECT_NEAR(rms_db(after, size_t((c.ends_at + 0.1) * kMixRate), kMixRate),
              rms_db(song, size_t((c.loop_point + 0.1) * kMixRate), kMixRate), 0.5);
}

const std::vector<std::vector<Cell>> TWO_PLAIN = {{}, {}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Loops,
    ::testing::Values(
        LoopCase{"EndsWithoutJump",
                 Song{{0, 1}, TWO_PLAIN},
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "row 63, the last row the song plays: added B00 on channel 1, empty there"},
        LoopCase{"AlreadyLoopsElsewhere",
                 Song{{0, 1, 2}, {{}, {}, {{63, 0, 2, 1}}}},
                 {"--loop", "0"},
                 23.04,
                 0,
                 0.0,
                 "replaced B01 on channel 1 with B00"},
        LoopCase{"BreakInTheMiddleOfThePattern",
                 Song{{0, 1}, {{}, {{20, 1, 3, 0}}}},
                 {"--loop"},
                 7.68 + 21 * 0.12,
                 0,
                 0.0,
                 "order 1 (pattern 1), row 20, the last row the song plays: replaced C00 on "
                 "channel 2 with B00"},
        // The last pattern played before: the jump goes into a copy, once with
        // room for its pointer in the header and once with none (everything moves).
        LoopCase{"EndsOnAPatternPlayedBefore",
                 Song{{0, 1, 0}, TWO_PLAIN},
                 {"--loop", "1"},
                 23.04,
                 1,
                 7.68,
                 "order 2 now has a copy of it of its own, pattern 2"},
        LoopCase{"EndsOnAPatternPlayedBeforeWithAFullHeader",
                 Song{{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, TWO_PLAIN},
                 {"--loop"},
                 76.8,
                 0,
                 0.0,
                 "order 9 now has a copy of it of its own, pattern 2"},
        // Order 1 names no pattern the file has, which ends the order list,
        // but libmikmod reads on past it for the jump to order 2 (B02).
        LoopCase{"AForwardJumpPastAMissingPattern",
                 Song{{0, 99, 1, 2}, {{{32, 0, 2, 2}}, {}, {}}},
                 {"--loop"},
                 33 * 0.12 + 2 * 7.68,
                 0,
                 0.0,
                 "order 3 (pattern 2), row 63, the last row the song plays: added B00"},
        // The pan table overlaps the instrument: the jump is written in
        // place, and for the copy the header grows by the paragraphs the
        // whole table needs.
        LoopCase{"APanTableOverlappingTheInstrument",
                 [] {
                   Song s{{0, 1}, TWO_PLAIN};
                   s.pan_table = 252;
                   return s;
                 }(),
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "row 63, the last row the song plays: added B00 on channel 1, empty there"},
        LoopCase{"EndsOnAPatternPlayedBeforeWithAnOverlappedPanTable",
                 [] {
                   Song s{{0, 1, 0}, TWO_PLAIN};
                   s.pan_table = 252;
                   return s;
                 }(),
                 {"--loop", "1"},
                 23.04,
                 1,
                 7.68,
                 "order 2 now has a copy of it of its own, pattern 2"},
        // Order 1 is the first one played, and position 0 to libmikmod.
        LoopCase{"MarkersAndAnEmptyOrder",
                 Song{{254, 0, 1, 255, 1}, TWO_PLAIN},
                 {"--loop", "1"},
                 15.36,
                 0,
                 0.0,
                 "order 2 (pattern 1), row 63"},
        // The last row's only free effect column is on an event with a note:
        // its flag byte must say an effect now follows.
        LoopCase{"ANoteWithoutEffectOnTheLastRow",
                 Song{{0, 1}, {{}, {{63, 0, 1, 6}, {63, 1, NOTE_ONLY, 0}}}},
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "added B00 to channel 2's event"},
        // Channel 2 has two events there, the first with a volume slide (D00):
        // an effect added to the second would replace it.
        LoopCase{"AChannelWithTwoEventsOnTheLastRow",
                 Song{{0, 1}, {{}, {{63, 0, 1, 6}, {63, 1, 4, 0}, {63, 1, NOTE_ONLY, 0}}}, 3},
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "added B00 on channel 3, empty there"},
        // A command past Z, as a damaged or cut-short pattern may hold: libmikmod plays nothing for
        // it.
        LoopCase{"AnUnknownEffectOnTheLastRow",
                 Song{{0, 1}, {{}, {{63, 0, 1, 6}, {63, 1, 0xB1, 0xB8}}}},
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "wrote B00 into the unknown effect (command 177) of channel 2"},
        // Both channels have an effect (D00) on the last row: the jump goes
        // into a third channel, enabled for it, that plays nothing.
        LoopCase{"EveryChannelHasAnEffectOnTheLastRow",
                 Song{{0, 1}, {{}, {{63, 0, 4, 0}, {63, 1, 4, 0}}}},
                 {"--loop"},
                 15.36,
                 0,
                 0.0,
                 "added B00 on channel 3, which the song does not use (it plays nothing; enabled "
                 "in the header's "
                 "channel settings, byte 0x42: 255 -> 1)"}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

std::vector<Cell> all_channels_busy(int channels) {
  std::vector<Cell> cells;
  for (int ch = 0; ch < channels; ++ch) cells.push_back(Cell{63, ch, 1, 6});
  return cells;
}

TEST(Music, ALoopThatWouldCutTheSongShortIsRefused) {
  TempFolder tmp;
  struct {
    Song song;
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      // Rows 60 to 63 played twice by a pattern loop (SB0, SB1).
      {Song{{0, 1}, {{}, {{60, 0, 19, 0xB0}, {63, 0, 19, 0xB1}}}},
       {"--loop"},
       "a pattern loop (effect SBx) also plays"},
      {Song{{0, 1}, TWO_PLAIN}, {"--loop", "7"}, "order 7 is not one the song plays"},
      // All 16 channels the intro mixes have an effect (A06, the speed it
      // has) on the last row, and a 17th would be one more than it mixes.
      {Song{{0, 1}, {{}, all_channels_busy(16)}, 16},
       {"--loop"},
       "no other channel is free for the jump back (the intro mixes at most 16 enabled channels, "
       "and the song has 16)"},
      // A pattern delay (SE2, SE1) holds the last row, and the loop goes to
      // the first order: there is no order before it to jump through.
      {Song{{0, 1}, {{}, {{63, 0, 19, 0xE2}}}, 3},
       {"--loop"},
       "a loop to the first order played cannot be written"},
      {Song{{0, 1}, {{}, {{20, 1, 3, 0}, {20, 0, 19, 0xE1}}}, 3},
       {"--loop"},
       "a loop to the first order played cannot be written"},
      // The jump through the order before needs a second free effect column.
      // (Sixteen channels: SE2 on the first, an effect on all but the second.)
      {Song{{0, 1, 2},
            {{},
             {},
             [] {
               std::vector<Cell> c = all_channels_busy(16);
               c[0] = Cell{63, 0, 19, 0xE2};
               c.erase(c.begin() + 1);
               return c;
             }()},
            16},
       {"--loop", "1"},
       "no other channel is free for the C63 the jump back needs"},
  };
  for (const auto& c : cases) {
    write_file(tmp / "song.s3m", build_s3m(c.song));
    std::vector<std::string> args = {"music", tmp / "song.s3m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = media(args, tmp / "m");
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("a fault of this tool"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "m/music.s3m"));
  }
}

// libmikmod plays a jump from a row held by a pattern delay (here SE2, the
// row three times) after the delay, but reads on from the row after the one
// it jumped to; the loop goes through row 63 of the order before.
TEST(Music, ALastRowHeldByAPatternDelayLoopsFromTheFirstRowOfTheLoop) {
  TempFolder tmp;
  const Song song{{0, 1, 2}, {{}, {}, {{63, 0, 19, 0xE2}}}, 3};
  const double ends_at = 3 * 7.68 + 2 * ROW_SECONDS, loop_point = 7.68;
  const std::string original = build_s3m(song);
  write_file(tmp / "song.s3m", original);
  const ProcessResult r = media({"music", tmp / "song.s3m", "--loop", "1"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("added B00 on channel 2, empty there"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("and added C63 on channel 3, empty there"), std::string::npos) << r.out;
  EXPECT_NEAR(reported(r.out, "Now it plays "), ends_at, 0.05) << r.out;
  const std::string written = read_file(tmp / "m/music.s3m");

  const Render before = play_as_intro(original, ends_at + 1, -1);
  const Render after = play_as_intro(written, ends_at + 30, 20);
  EXPECT_FALSE(after.ended);
  EXPECT_GE(double(same_frames(before, after)), (ends_at - 0.003) * kMixRate);
  // After the delay: order 1 from row 0, then row 1 a row later.
  const auto landed = std::find_if(
      after.rows.begin(), after.rows.end(),
      [&](const Render::Row& row) { return row.frame > size_t((ends_at - 0.05) * kMixRate); });
  ASSERT_NE(landed, after.rows.end());
  ASSERT_NE(landed + 1, after.rows.end());
  EXPECT_EQ(landed->pos, 1);
  EXPECT_EQ(landed->row, 0);
  EXPECT_NEAR(double(landed->frame) / kMixRate, ends_at, 0.01);
  EXPECT_EQ((landed + 1)->pos, 1);
  EXPECT_EQ((landed + 1)->row, 1);
  EXPECT_NEAR(double((landed + 1)->frame - landed->frame) / kMixRate, ROW_SECONDS, 0.01);
  const Render again = play_as_intro(original, loop_point + 3, -1);
  EXPECT_NEAR(rms_db(after, size_t((ends_at + 0.1) * kMixRate), kMixRate),
              rms_db(again, size_t((loop_point + 0.1) * kMixRate), kMixRate), 0.5);
}

long full_scale(const Render& r) {
  long n = 0;
  for (int16_t v : r.frames) n += v >= 32767 || v <= -32767;
  return n;
}

TEST(Music, VolumeChangesOnlyTheGlobalVolumeByteAndTheLevelByWhatWasAsked) {
  TempFolder tmp;
  const std::string original = build_s3m(Song{{0, 1}, TWO_PLAIN});
  write_file(tmp / "song.s3m", original);
  const ProcessResult r = media({"music", tmp / "song.s3m", "--volume", "-6"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Global volume (header byte 0x30): 64 -> 32 of 64 (-6.02 dB)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Bytes changed: 0x30 (40->20)\n"), std::string::npos) << r.out;
  std::string expected = original;
  expected[0x30] = 32;
  EXPECT_EQ(read_file(tmp / "m/music.s3m"), expected);
  const Render before = play_as_intro(original, 10, -1), after = play_as_intro(expected, 10, -1);
  EXPECT_NEAR(rms_db(after, 0, 10 * kMixRate) - rms_db(before, 0, 10 * kMixRate), -6.02, 0.1);
}

TEST(Music, ASongThatSetsItsOwnGlobalVolumeIsToldSo) {
  TempFolder tmp;
  write_file(tmp / "song.s3m",
             build_s3m(Song{{0, 1}, {{}, {{10, 1, 22, 0x30}}}}));  // V30 on order 1, row 10
  const ProcessResult r = media({"music", tmp / "song.s3m", "--volume", "-6"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(
      r.out.find(
          "Warning: the song sets its global volume itself (effect V, first at order 1, row 10)"),
      std::string::npos)
      << r.out;
}

TEST(Music, FitLevelWithALoopGivesTheLoudestVolumeThatDoesNotClip) {
  TempFolder tmp;
  Song loud{{0, 1}, TWO_PLAIN, 8, 64, 127, 64};
  const std::string original = build_s3m(loud);
  ASSERT_GT(full_scale(play_as_intro(original, 16, -1)), 0) << "the fixture must clip";
  write_file(tmp / "loud.s3m", original);
  const ProcessResult r = media({"music", tmp / "loud.s3m", "--loop", "--fit-level"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::string written = read_file(tmp / "m/music.s3m");
  const int volume = static_cast<unsigned char>(written[0x30]);
  ASSERT_LT(volume, 64);
  EXPECT_NE(r.out.find("64 -> " + std::to_string(volume) + " of 64"), std::string::npos) << r.out;
  const Render after = play_as_intro(written, 40, 20);
  EXPECT_EQ(full_scale(after), 0);
  EXPECT_NEAR(after.loop_at, 15.36 - ROW_SECONDS, 0.01);
  std::string louder = written;
  louder[0x30] = char(volume + 1);
  EXPECT_GT(full_scale(play_as_intro(louder, 40, 20)), 0) << "one step louder clips";
  // Before the jump it is the song at that volume, sample for sample.
  std::string quieter = original;
  quieter[0x30] = char(volume);
  EXPECT_GE(double(same_frames(play_as_intro(quieter, 16, -1), after)), (15.36 - 0.003) * kMixRate);
  const size_t written_part = r.out.find("As written:");
  ASSERT_NE(written_part, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("reach full scale"), std::string::npos) << "the clipping is told before\n"
                                                               << r.out;
  EXPECT_EQ(r.out.find("reach full scale", written_part), std::string::npos) << r.out;
}

// The handheld's worst mixing frame, from the voices a tune plays at once:
// every channel of these songs starts a looped note on the first row, so
// all of them play from the first frame, which mixes two sound fragments.
struct LoadCase {
  int channels;
  bool warned;  // a frame over the handheld's mark
};

class HandheldLoadOfBusyChannels : public ::testing::TestWithParam<LoadCase> {};

TEST_P(HandheldLoadOfBusyChannels, IsReportedAndWarnedAboutOverTheMark) {
  const LoadCase& c = GetParam();
  TempFolder tmp;
  const Song song{{0, 1}, TWO_PLAIN, c.channels};
  write_file(tmp / "song.s3m", build_s3m(song));
  const ProcessResult r = media({"music", tmp / "song.s3m"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::string voices = "at " + std::to_string(c.channels) + " voices";
  EXPECT_NE(r.out.find("worst mixing frame takes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(voices + " from"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("two fragments " + voices), std::string::npos) << r.out;
  const double worst = reported(r.out, "worst mixing frame takes ");
  const double first = reported(r.out, voices + ", ");
  EXPECT_GT(first, worst) << r.out;
  EXPECT_EQ(first > 85, c.warned) << r.out;
  const size_t warning = r.out.find("Warning: on the handheld the first frame mixes two sound");
  EXPECT_EQ(warning != std::string::npos, c.warned) << r.out;
  if (c.warned) {
    EXPECT_NE(r.out.find("start fewer notes on the first rows", warning), std::string::npos);
  }
}

// Five voices keep the first frame within the mark (80 %), nine go well over
// it (90 %); sixteen, the most the intro mixes, keep the later frames within
// it (80 %) but not the first (108 %).
INSTANTIATE_TEST_SUITE_P(Music, HandheldLoadOfBusyChannels,
                         ::testing::Values(LoadCase{2, false}, LoadCase{5, false},
                                           LoadCase{9, true}, LoadCase{16, true}));

TEST(Music, ThirtyTwoChannelsAreRefusedHereAndByTheBuild) {
  TempFolder tmp;
  std::string module = read_file(std::string(ASSETS_DIR) + "/music.s3m");
  ASSERT_GT(module.size(), 96u);
  for (int ch = 0; ch < 32; ++ch) module[64 + ch] = static_cast<char>(ch < 16 ? ch : ch - 16 + 8);
  write_file(tmp / "wide.s3m", module);
  const ProcessResult r = media({"music", tmp / "wide.s3m"}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("32 channels are enabled, and the intro mixes at most 16"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/music.s3m"));
  fs::create_directories(tmp / "m");
  fs::copy_file(tmp / "wide.s3m", tmp / "m/music.s3m");
  const ProcessResult build = build_checks(tmp / "m");
  EXPECT_NE(build.exit_status, 0);
  EXPECT_NE(build.err.find("found 32"), std::string::npos) << build.err;
  EXPECT_NE(build.err.find("build/intro-media makes a file of the right form"), std::string::npos)
      << build.err;
}

TEST(Music, OtherFormatsAreRefusedWithHowToConvert) {
  TempFolder tmp;
  const ProcessResult r = media({"music", TEST_MODULES "/test.xm"}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("an XM module"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(Debian package schism)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/music.s3m"));
}

// -------------------------------------------------------------- end to end

TEST(EndToEnd, MediaFromOutsideFilesBuildIntoAnIntroThatTheCaptureToolDraws) {
  TempFolder tmp;
  const std::string m = tmp / "media";
  write_file(tmp / "story.txt", "Welcome, player \xE2\x80\x94 this is our game!");
  ASSERT_EQ(media({"picture", WALLPAPER}, m).exit_status, 0);
  ASSERT_EQ(media({"font", LIBERATION}, m).exit_status, 0);
  ASSERT_EQ(media({"message", tmp / "story.txt"}, m).exit_status, 0);
  ASSERT_EQ(media({"music", TEST_MODULES "/test.s3m"}, m).exit_status, 0);

  const std::string build = tmp / "build";
  ProcessResult r = run({CMAKE_COMMAND, "-S", SOURCE_DIR, "-B", build, "-DINTRO_BUILD_TESTS=OFF",
                         "-DINTRO_MEDIA_DIR=" + m},
                        600);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Media from " + m + ": music.s3m, background.bmp, font.bmp, message.txt"),
            std::string::npos)
      << r.out;
  r = run({CMAKE_COMMAND, "--build", build, "--target", "intro-capture", "-j", "4"}, 900);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  r = run({build + "/intro-capture", "--out", tmp / "shots", "--frames", "0,420"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

  // Frame 0 is the new picture as the 16-bit display shows it.
  int w = 0, h = 0, fw = 0, fh = 0;
  const std::vector<uint8_t> picture = bmp_rgb(m + "/background.bmp", w, h);
  const std::vector<uint8_t> frame = png_rgb(tmp / "shots/frame-00000.png", fw, fh);
  ASSERT_EQ(frame.size(), picture.size());
  long off = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const int bits = i % 3 == 1 ? 6 : 5;
    const int level = picture[i] >> (8 - bits);
    off += frame[i] != ((level << (8 - bits)) | (level >> (2 * bits - 8)));
  }
  EXPECT_EQ(off, 0);
  // By frame 420 the message's letters are on it, outlined in the font's red.
  const std::vector<uint8_t> later = png_rgb(tmp / "shots/frame-00420.png", fw, fh);
  long red = 0;
  for (size_t p = 0; p + 2 < later.size(); p += 3)
    red += later[p] == 255 && later[p + 1] == 0 && later[p + 2] == 0;
  EXPECT_GT(red, 200);
}

// ------------------------------------------------------- damaged and odd input

// A run with its address space capped, so that a reader that takes far too
// much fails here instead of filling the machine. AddressSanitizer reserves
// terabytes of address space up front, so its builds run without the cap.
ProcessResult media_capped(const std::vector<std::string>& args, const std::string& out,
                           int megabytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)megabytes;
  return media(args, out);
#else
  std::vector<std::string> argv = {
      "/bin/sh", "-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$@\"", "sh",
      INTRO_MEDIA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--out");
  argv.push_back(out);
  return run(argv);
#endif
}

uint16_t le16_at(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The module with its one sample moved to the end of the file, then the
// file cut `cut` bytes short: the sample runs past the end.
std::string with_cut_last_sample(std::string m, size_t cut) {
  const size_t pointers = 0x60 + le16_at(m, 0x20);
  const size_t ins = size_t(le16_at(m, pointers)) * 16;
  const size_t sample =
      ((size_t(static_cast<unsigned char>(m[ins + 0x0D])) << 16) | le16_at(m, ins + 0x0E)) * 16;
  const std::string data = m.substr(sample, 2000);
  m.resize((m.size() + 15) / 16 * 16, '\0');
  const size_t to = m.size() / 16;
  m += data;
  m[ins + 0x0D] = char(to >> 16), m[ins + 0x0E] = char(to & 255),
          m[ins + 0x0F] = char((to >> 8) & 255);
  m.resize(m.size() - cut);
  return m;
}

// The module with pointer `index` of the header's list (instruments first,
// then patterns) set to `paragraph`.
std::string with_pointer(std::string m, int index, unsigned paragraph) {
  const size_t at = 0x60 + le16_at(m, 0x20) + 2 * size_t(index);
  m[at] = char(paragraph & 255), m[at + 1] = char(paragraph >> 8);
  return m;
}

TEST(Music, ADamagedModuleIsRefusedAsDamagedSayingWhere) {
  TempFolder tmp;
  const std::string copy_song = build_s3m(Song{{0, 1, 0}, TWO_PLAIN});
  const std::string plain_song = build_s3m(Song{{0, 1}, TWO_PLAIN});
  struct {
    const char* name;
    std::string module;
    const char* says;
  } cases[] = {
      // The copy of the last pattern goes after the cut sample, which would
      // play the copy's bytes.
      {"CutLastSample", with_cut_last_sample(copy_song, 100),
       "instrument 1's sample (2000 bytes) runs 100 bytes past the end of the file: the file is "
       "cut short there"},
      {"PatternInsideTheHeader", with_pointer(plain_song, 2, 4),
       "pattern 1 is said to lie at 0x40, inside the file's header"},
      // An empty pattern (pointer 0) is no damage, but libmikmod does not play it as empty rows.
      {"LastPatternWithoutData", with_pointer(build_s3m(Song{{0, 1, 2}, {{}, {}, {}}}), 3, 0),
       "pattern 2, where the song ends, has no data in the file (its pointer is 0)"},
  };
  for (const auto& c : cases) {
    write_file(tmp / "song.s3m", c.module);
    const ProcessResult r = media({"music", tmp / "song.s3m", "--loop"}, tmp / "m");
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("save it again"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("a fault of this tool"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("no readable data"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_FALSE(fs::exists(tmp / "m/music.s3m")) << c.name;
  }
}

// Orders naming missing patterns and patterns without data (pointer 0):
// each refusal says what is wrong with the file.
TEST(Music, OrdersAndPatternsLibmikmodReadsOtherwiseAreRefusedSayingWhy) {
  TempFolder tmp;
  const std::string three_plain = build_s3m(Song{{0, 1, 2}, {{}, {}, {}}});
  struct {
    const char* name;
    std::string module;
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      // The song plays on past the missing pattern at order 2 only for its own B03.
      {"TheOnlyJumpPastAMissingPattern",
       build_s3m(Song{{0, 1, 99, 2}, {{}, {}, {{63, 0, 2, 3}}}}),
       {"--loop", "1"},
       "order 2 names a pattern the file does not have, which ends the song for libmikmod unless "
       "a jump (Bxx) in the song names an order after it"},
      // The same past the song's end ("---").
      {"TheOnlyJumpPastTheSongsEnd",
       build_s3m(Song{{0, 1, 255, 2}, {{}, {}, {{63, 0, 2, 3}}}}),
       {"--loop", "1"},
       "order 2 is \"---\", the song's end, which ends the song for libmikmod unless a jump "
       "(Bxx) in the song names an order after it"},
      // The song lowers its global volume (V20), and a jump on the last order
      // would set it back to the header's for the last row.
      {"AJumpOnTheLastOrderWouldResetTheGlobalVolume",
       build_s3m(Song{{0, 1}, {{{10, 0, 22, 0x20}}, {}}}),
       {"--loop"},
       "the song ends on the last order with a global volume of 32 (set by effect V, first at "
       "order 0, row 10), and libmikmod puts the global volume back to the header's 64"},
      // libmikmod reads a pattern without data from the header, global volume included.
      {"VolumeOfASongWithAPatternWithoutData",
       with_pointer(three_plain, 2, 0),
       {"--volume", "-6"},
       "pattern 1 has no data in the file (its pointer is 0), so libmikmod plays the bytes at the "
       "file's start as its rows (0x2 to "},
      // The last row plays earlier too: the copy it needs changes the header.
      {"LoopCopyInASongWithAPatternWithoutData",
       with_pointer(build_s3m(Song{{1, 0, 1}, {{}, {}}}), 1, 0),
       {"--loop"},
       "pattern 0 has no data in the file (its pointer is 0), so libmikmod plays the bytes at the "
       "file's start as its rows (0x2 to "},
  };
  for (const auto& c : cases) {
    write_file(tmp / "song.s3m", c.module);
    std::vector<std::string> args = {"music", tmp / "song.s3m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = media(args, tmp / "m");
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("a fault of this tool"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_FALSE(fs::exists(tmp / "m/music.s3m")) << c.name;
  }
}

// Pattern 1's pointer names pattern 0's bytes: the jump goes into a copy of
// pattern 1's own, so that pattern 0 plays on as it did.
TEST(Music, APatternWhoseBytesAreAnothersIsEditedInACopyOfItsOwn) {
  TempFolder tmp;
  const std::string plain = build_s3m(Song{{0, 1}, TWO_PLAIN});
  const size_t pointers = 0x60 + le16_at(plain, 0x20);
  const std::string song = with_pointer(plain, 2, le16_at(plain, pointers + 2));
  write_file(tmp / "song.s3m", song);
  const ProcessResult r = media({"music", tmp / "song.s3m", "--loop"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("pattern 1's bytes are pattern 0's too, so the pattern is edited in a copy "
                       "of its own at the end of the file"),
            std::string::npos)
      << r.out;
  const std::string written = read_file(tmp / "m/music.s3m");
  EXPECT_EQ(written.substr(0, song.size()),
            std::string(song).replace(pointers + 4, 2, written.substr(pointers + 4, 2)))
      << "only pattern 1's pointer changes before the copy";
  const Render before = play_as_intro(song, 17, -1);
  const Render after = play_as_intro(written, 40, 20);
  EXPECT_NEAR(after.loop_at, 15.36 - ROW_SECONDS, 0.01);
  EXPECT_EQ(after.loop_to, 0);
  EXPECT_FALSE(after.ended);
  EXPECT_GE(double(same_frames(before, after)), (15.36 - 0.003) * kMixRate);
}

// The project's song with one order changed to name a pattern it lacks:
// libmikmod still plays on past it, for the song's jump back to order 4.
TEST(Music, TheProjectsSongWithAMissingPatternLoopsWhereAsked) {
  TempFolder tmp;
  std::string song = read_file(std::string(ASSETS_DIR) + "/music.s3m");
  ASSERT_EQ(song[0x62], 2) << "the song's order 2 holds pattern 2";
  song[0x62] = 99;
  write_file(tmp / "song.s3m", song);
  const ProcessResult r = media({"music", tmp / "song.s3m", "--loop", "5"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("the last row the song plays: replaced B04 on channel 12 with B05"),
            std::string::npos)
      << r.out;
  const Render before = play_as_intro(song, 300, -1);
  ASSERT_GT(before.loop_at, 0);
  const Render after = play_as_intro(read_file(tmp / "m/music.s3m"), before.loop_at + 10, 5);
  EXPECT_EQ(after.loop_to, 4) << "order 5 is the song's fifth position";
  EXPECT_NEAR(after.loop_at, before.loop_at, 0.01);
  EXPECT_FALSE(after.ended);
}

// The project's song with its first instrument's header moved into the
// channel pan table at the header's end, as some trackers wrote it:
// libmikmod plays it, and the loop is written in place around it.
TEST(Music, AnInstrumentOverlappingThePanTableIsNoDamage) {
  TempFolder tmp;
  std::string song = read_file(std::string(ASSETS_DIR) + "/music.s3m");
  const size_t pointers = 0x60 + le16_at(song, 0x20);
  const size_t lists_end = pointers + 2 * (le16_at(song, 0x22) + le16_at(song, 0x24));
  ASSERT_EQ(static_cast<unsigned char>(song[0x35]), 252) << "the song has a pan table";
  const size_t ins = size_t(le16_at(song, pointers)) * 16, into = (lists_end + 15) / 16 * 16;
  ASSERT_LT(into, lists_end + 32);
  song.replace(into, 0x50, song.substr(ins, 0x50));
  song = with_pointer(song, 0, unsigned(into / 16));
  write_file(tmp / "song.s3m", song);
  const ProcessResult r = media({"music", tmp / "song.s3m", "--loop"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
  const std::string written = read_file(tmp / "m/music.s3m");
  ASSERT_EQ(written.size(), song.size()) << "nothing moved";
  EXPECT_EQ(written.substr(0, 0x200), song.substr(0, 0x200)) << "the header is as it was";
  const Render before = play_as_intro(song, 300, -1);
  ASSERT_GT(before.loop_at, 0);
  const Render after = play_as_intro(written, before.loop_at + 10, 5);
  EXPECT_EQ(after.loop_to, 0);
  EXPECT_GE(double(same_frames(before, after)), (before.loop_at - 0.01) * kMixRate);
}

// penguin-command's icefront.s3m holds D00 on each of its 8 channels on the
// row it ends on: the jump goes into a ninth channel.
TEST(Music, AnOutsideSongWithEveryChannelBusyOnItsLastRowLoops) {
  const std::string song = "/usr/share/games/penguin-command/sound/icefront.s3m";
  if (!fs::exists(song)) GTEST_SKIP() << song << " is missing (Debian package penguin-command)";
  TempFolder tmp;
  const ProcessResult r = media({"music", song, "--loop"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("added B00 on channel 9, which the song does not use"), std::string::npos)
      << r.out;
  const std::string written = read_file(tmp / "m/music.s3m"), original = read_file(song);
  const Render before = play_as_intro(original, 130, -1);
  const Render after = play_as_intro(written, 160, 20);
  EXPECT_FALSE(after.ended);
  EXPECT_EQ(after.loop_to, 0);
  EXPECT_GE(double(same_frames(before, after)), (after.loop_at - 0.01) * kMixRate);
  expect_accepted_by_build(tmp / "m");
}

TEST(Font, ADamagedFontIsRefusedWithTheCharactersItCannotDraw) {
  TempFolder tmp;
  // LiberationSans with its glyf table's length set to 0x80000000: FreeType
  // opens it, and every outline comes out empty.
  std::string font = read_file(LIBERATION);
  const int tables =
      (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
  bool found = false;
  for (int i = 0; i < tables; ++i)
    if (font.compare(12 + 16 * size_t(i), 4, "glyf") == 0) {
      font.replace(12 + 16 * size_t(i) + 12, 4, std::string("\x80\0\0\0", 4));
      found = true;
    }
  ASSERT_TRUE(found);
  write_file(tmp / "damaged.ttf", font);
  ProcessResult r = media({"font", tmp / "damaged.ttf"}, tmp / "m");
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.err.find("no character A-Z, 0-9 or punctuation that can be drawn"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(tmp / "m/font.bmp"));

  // A font of our own (the fuzz seed) maps '#' to a glyph with no outline.
  const std::string seed = std::string(SOURCE_DIR) + "/tests/fuzz/corpus/font/square-letters.ttf";
  write_file(tmp / "needs.txt", "HA # HA");
  ASSERT_EQ(media({"message", tmp / "needs.txt"}, tmp / "needs").exit_status, 0);
  r = media({"font", seed}, tmp / "needs");
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.err.find("the font's glyphs for # draw nothing"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("needs/message.txt uses them: choose another font"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(tmp / "needs/font.bmp"));
  // Where the message does not use it, the blank cell is told of, not hidden.
  write_file(tmp / "fine.txt", "HA HA");
  ASSERT_EQ(media({"message", tmp / "fine.txt"}, tmp / "fine").exit_status, 0);
  r = media({"font", seed}, tmp / "fine");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("the font's glyphs for 1 characters draw nothing (damaged outlines, or too "
                       "large to fit the "
                       "cell): #"),
            std::string::npos)
      << r.out;
}

TEST(Font, WithoutAMessageOfItsOwnTheFontIsCheckedAgainstTheIntrosMessage) {
  TempFolder tmp;
  const ProcessResult r = media({"font", OPENSYMBOL}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: the intro's own message uses characters that " +
                       tmp / "m/font.bmp" + " has no glyph for: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("write a message of your own without them"), std::string::npos) << r.out;
}

TEST(Inputs, WrongFilesAreRefusedSayingWhatTheyAreAndWhatToDo) {
  TempFolder tmp;
  fs::create_directories(tmp / "folder.ttf");
  // Sparse files just over each limit: they take no room on the disk.
  const auto sparse = [&](const std::string& name, uintmax_t size) {
    write_file(tmp / name, "");
    fs::resize_file(tmp / name, size);
    return tmp / name;
  };
  struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"font", tmp / "folder.ttf"},
       "folder.ttf is a folder, not a font file: give the file itself"},
      {{"message", "/dev/zero"},
       "/dev/zero holds more than 512 KiB, more than any text this tool takes"},
      {{"music", "/dev/zero"},
       "/dev/zero holds more than 32 MiB, more than any module this tool takes"},
      {{"font", "/dev/zero"},
       "/dev/zero holds more than 64 MiB, more than any font this tool takes"},
      {{"picture", "/dev/zero"},
       "/dev/zero holds more than 256 MiB, more than any picture this tool takes"},
      {{"message", sparse("big.txt", 600 * 1024)},
       "big.txt is 600 KiB, larger than any text this tool takes (at most "
       "512 KiB)"},
      {{"music", sparse("big.s3m", 40u << 20)},
       "big.s3m is 40 MiB, larger than any module this tool takes (at "
       "most 32 MiB)"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = media_capped(c.args, tmp / "m", 1024);
    EXPECT_EQ(r.exit_status, 1) << c.says << "\n" << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "m"));
  }
}

// A link where the tool writes (a maker's own, or one planted) is replaced
// by the new file; the file it points at is never written.
// A kill while a file is being written: the hidden part file goes with the
// run, and the file of that name from before stays as it was.
TEST(Outputs, AKillWhileAFileIsWrittenLeavesNoPartFile) {
  struct {
    std::vector<std::string> args;
    const char* at;  // the part file that is about to be named
    const char* file;
  } cases[] = {
      {{"picture", ICON}, "1", "background.bmp"},
      {{"picture", ICON}, "2", "preview.png"},
      {{"font", DEJAVU}, "1", "font.bmp"},
      {{"font", DEJAVU}, "2", "font-preview.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.at);
    TempFolder tmp;
    fs::create_directory(tmp / "m");
    write_file(tmp / ("m/" + std::string(c.file)), "from before\n");
    ProcessCall launch;
    launch.argv = {INTRO_MEDIA_BINARY};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    launch.argv.insert(launch.argv.end(), {"--out", tmp / "m"});
    launch.timeout_seconds = 120;
    launch.env = {
        {"SDL_VIDEODRIVER", "dummy"}, {"LD_PRELOAD", SIGNAL_AT_RENAME}, {"SIGNAL_AT_RENAME", c.at}};
    const ProcessResult r = run_process(launch);
    EXPECT_EQ(r.signal, SIGTERM) << r.exit_status << "\n" << r.err;
    for (const auto& e : fs::directory_iterator(tmp / "m"))
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    EXPECT_EQ(read_file(tmp / ("m/" + std::string(c.file))), "from before\n");
  }
}

// A preview that cannot be written, or that the folder's own files spoil,
// fails the run with a word on why; the file asked for is written all the same.
TEST(Outputs, PreviewsThatCannotBeWrittenFailTheRunSayingWhy) {
  TempFolder tmp;
  write_file(tmp / "text.txt", "hello there\n");
  std::string garbage(77878, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 7 % 251);
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* in_the_way;  // a folder at this name, or with `garbage` a file
    bool with_garbage;
    const char* says;
    const char* written;
  } cases[] = {
      {"PreviewNameTaken",
       {"picture", ICON},
       "preview.png",
       false,
       "intro-media: no preview: ",
       "background.bmp"},
      {"GlyphPreviewNameTaken",
       {"font", DEJAVU},
       "font-preview.png",
       false,
       "intro-media: no glyph preview: ",
       "font.bmp"},
      {"DamagedBackgroundInTheFolder",
       {"message", tmp / "text.txt"},
       "background.bmp",
       true,
       "/background.bmp, already in the folder, is not one the intro can show",
       "message.txt"},
  };
  for (const auto& c : cases) {
    const std::string out = tmp / c.name;
    fs::create_directory(out);
    if (c.with_garbage)
      write_file(out + "/" + c.in_the_way, garbage);
    else
      fs::create_directory(out + "/" + c.in_the_way);
    const ProcessResult r = media(c.args, out);
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
    if (c.with_garbage) {
      EXPECT_EQ(r.err.find("give --out a folder you may write in"), std::string::npos)
          << c.name << "\n"
          << r.err;
    }
    EXPECT_TRUE(fs::is_regular_file(out + "/" + c.written)) << c.name;
  }
  // Room for the strip (12 kB) and its glyph preview (4 kB), not for the
  // preview (100 kB): as on a disk that fills up. A file may grow to 100
  // blocks of 512 bytes, and past that a write fails (its signal ignored).
  const ProcessResult full = run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 100 && exec \"$@\"",
                                  "sh", INTRO_MEDIA_BINARY, "font", DEJAVU, "--out", tmp / "full"});
  EXPECT_EQ(full.exit_status, 1) << full.out;
  EXPECT_NE(full.err.find("intro-media: no preview: cannot write "), std::string::npos) << full.err;
  EXPECT_TRUE(fs::is_regular_file(tmp / "full/font.bmp"));
  EXPECT_TRUE(fs::is_regular_file(tmp / "full/font-preview.png"));
  EXPECT_FALSE(fs::exists(tmp / "full/preview.png"));
}

// Names with control characters are shown escaped, and the build command
// suggested gives the folder's own name back through the shell.
TEST(Outputs, NamesAreShownEscapedAndQuotedForTheShell) {
  TempFolder tmp;
  write_file(tmp / "text.txt", "hello there\n");
  for (const std::string name : {"out dir", "it's", "line\nbreak \x1B[31mred", "plain-1.x"}) {
    SCOPED_TRACE(name);
    const std::string out = tmp / name;
    const ProcessResult r = media({"message", tmp / "text.txt"}, out);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find('\x1B'), std::string::npos) << r.out;
    if (name.find('\n') != std::string::npos) {
      EXPECT_EQ((r.out + r.err).find(name), std::string::npos) << "shown raw:\n" << r.out;
      EXPECT_NE(r.out.find("Look at " + tmp.path() + "/line\\x0Abreak \\x1B[31mred/preview.png"),
                std::string::npos)
          << r.out;
    }
    const size_t at = r.out.find("-DINTRO_MEDIA_DIR=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string word = r.out.substr(at + 18, r.out.find('\n', at) - at - 18);
    const ProcessResult echoed = run({"/bin/bash", "-c", "printf '%s' " + word});
    EXPECT_EQ(echoed.out, out) << word;
  }
}

TEST(Message, ChangesPastTheListedOnesAreCounted) {
  TempFolder tmp;
  write_file(tmp / "tabs.txt", "A" + std::string(250, '\t') + "B");
  const ProcessResult r = media({"message", tmp / "tabs.txt"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  size_t listed = 0;
  for (size_t at = r.out.find("Changed at line 1, column"); at != std::string::npos;
       at = r.out.find("Changed at line 1, column", at + 1))
    ++listed;
  EXPECT_EQ(listed, 200u);
  EXPECT_NE(r.out.find("Changed in 50 more places (not listed)."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Changed at and"), std::string::npos);
}

TEST(Outputs, ALinkToNothingAsTheFolderIsSaidToBeOne) {
  TempFolder tmp;
  write_file(tmp / "text.txt", "hello there\n");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  const ProcessResult r = media({"message", tmp / "text.txt"}, tmp / "dangling");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find(tmp / "dangling is a link to nothing"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "gone"));
}

TEST(Outputs, LinksInTheFolderAreReplacedNeverFollowed) {
  TempFolder tmp;
  write_file(tmp / "keep.png", "the maker's own file");
  write_file(tmp / "keep.bmp", "another file of the maker's");
  fs::create_directories(tmp / "m");
  fs::create_symlink(tmp / "keep.png", tmp / "m/preview.png");
  fs::create_symlink(tmp / "keep.bmp", tmp / "m/background.bmp");
  const ProcessResult r = media({"picture", ICON}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(tmp / "keep.png"), "the maker's own file");
  EXPECT_EQ(read_file(tmp / "keep.bmp"), "another file of the maker's");
  for (const char* name : {"m/preview.png", "m/background.bmp"}) {
    EXPECT_FALSE(fs::is_symlink(tmp / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(tmp / name)) << name;
  }
  // Nothing but the files the report names is left in the folder.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp / "m"))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"background.bmp", "preview.png"}));
}

// The first header of a JPEG frame (SOF0..SOF2) set to a size of its own.
std::string with_jpeg_size(std::string jpeg, int width, int height) {
  for (size_t at = 2; at + 9 < jpeg.size();) {
    const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
    const size_t length = (size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
                          static_cast<unsigned char>(jpeg[at + 3]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      jpeg[at + 5] = char(height >> 8), jpeg[at + 6] = char(height & 255);
      jpeg[at + 7] = char(width >> 8), jpeg[at + 8] = char(width & 255);
      return jpeg;
    }
    at += 2 + length;
  }
  return "";
}

TEST(Picture, DamagedAndHugeJpegsAreRefusedBeforeTheyAreDecoded) {
  TempFolder tmp;
  ASSERT_EQ(run({CONVERT, WALLPAPER, "-resize", "640x360", "-interlace", "JPEG", tmp / "p.jpg"})
                .exit_status,
            0);
  const std::string jpeg = read_file(tmp / "p.jpg");
  write_file(tmp / "huge.jpg", with_jpeg_size(jpeg, 65000, 65000));
  write_file(tmp / "large.jpg", with_jpeg_size(jpeg, 20000, 20000));
  write_file(tmp / "half.jpg", jpeg.substr(0, jpeg.size() / 2));
  ASSERT_EQ(run({CONVERT, WALLPAPER, "-resize", "640x360", tmp / "b.jpg"}).exit_status, 0);
  write_file(tmp / "half-baseline.jpg",
             read_file(tmp / "b.jpg").substr(0, read_file(tmp / "b.jpg").size() / 2));
  struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"huge.jpg",
       "a picture of 65000 x 65000 pixels cannot be used (at most 65535 pixels a side and 40 "
       "million"},
      {"large.jpg", "a picture of 20000 x 20000 pixels cannot be used"},
      {"half.jpg", "the JPEG is cut short"},
      {"half-baseline.jpg", "the JPEG is cut short"},
  };
  for (const auto& c : cases) {
    // The size is refused from the header alone, so half a gigabyte is plenty.
    const ProcessResult r = media_capped({"picture", tmp / c.file}, tmp / "m", 512);
    EXPECT_EQ(r.exit_status, 1) << c.file << "\n" << r.out;
    EXPECT_NE(r.err.find(tmp / c.file + ": " + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Premature end"), std::string::npos) << "libjpeg's own words\n" << r.err;
    EXPECT_FALSE(fs::exists(tmp / "m/background.bmp"));
  }
}

// Bytes libjpeg skips with a warning (here before the end marker): the
// picture is taken, and both the warning and the preview's line say so.
TEST(Picture, AJpegDecodedWithWarningsIsTakenSayingSo) {
  TempFolder tmp;
  ASSERT_EQ(run({CONVERT, WALLPAPER, "-resize", "640x360", tmp / "p.jpg"}).exit_status, 0);
  std::string jpeg = read_file(tmp / "p.jpg");
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  jpeg.insert(jpeg.size() - 2, "\x12\x34\x56");
  write_file(tmp / "extra.jpg", jpeg);
  const ProcessResult r = media({"picture", tmp / "extra.jpg"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: " + tmp / "extra.jpg" + ": the JPEG has damaged data (1 place"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("own message (the picture's damaged data would show there)."),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::is_regular_file(tmp / "m/background.bmp"));
}

// Without gAMA or sRGB, libpng takes 16-bit samples for linear light; they
// are sRGB levels like the 8-bit ones, as every viewer shows them.
TEST(Picture, ASixteenBitPngWithoutGammaLooksLikeItsEightBitCopy) {
  TempFolder tmp;
  ASSERT_EQ(run({CONVERT, WALLPAPER, "-resize", "480x270", "-strip", "PNG24:" + tmp / "p8.png"})
                .exit_status,
            0);
  ASSERT_EQ(run({CONVERT, tmp / "p8.png", "-strip", "-depth", "16", "-define",
                 "png:exclude-chunk=gAMA,sRGB,cHRM,iCCP", "PNG48:" + tmp / "p16.png"})
                .exit_status,
            0);
  const std::string p16 = read_file(tmp / "p16.png");
  ASSERT_EQ(p16[24], 16) << "the fixture is a 16-bit PNG";
  ASSERT_EQ(p16.find("gAMA"), std::string::npos);
  ASSERT_EQ(p16.find("sRGB"), std::string::npos);
  ASSERT_EQ(media({"picture", tmp / "p8.png", "--dither", "0"}, tmp / "m8").exit_status, 0);
  const ProcessResult r = media({"picture", tmp / "p16.png", "--dither", "0"}, tmp / "m16");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  int w = 0, h = 0;
  const std::vector<uint8_t> a = bmp_rgb(tmp / "m8/background.bmp", w, h),
                             b = bmp_rgb(tmp / "m16/background.bmp", w, h);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 320u * 240 * 3);
  EXPECT_LT(mean_difference(a, b), 2.0);
}

TEST(Message, ControlCharactersAreShownByCodePointAndUtf16IsNamed) {
  TempFolder tmp;
  const char text[] = "HELLO\0WORLD \x1b[2J\x07 DONE";
  write_file(tmp / "story.txt", std::string(text, sizeof text - 1));
  ProcessResult r = media({"message", tmp / "story.txt"}, tmp / "m");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const char* s : {"line 1, column 6: U+0000 (a control character) dropped",
                        "line 1, column 13: U+001B (a control character) dropped",
                        "line 1, column 17: U+0007 (a control character) dropped"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  for (char c : r.out + r.err)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\n') << int(c);
  EXPECT_EQ(read_file(tmp / "m/message.txt"), padded("HELLOWORLD (2J DONE"));

  std::string utf16;
  for (char c : std::string("Hello world\nand a second line\n")) utf16 += {c, '\0'};
  struct {
    std::string text;
    const char* says;
  } cases[] = {
      {utf16,
       "the text is UTF-16 (little-endian) without a byte-order mark, not UTF-8: save it as UTF-8"},
      {"\xFF\xFE" + utf16, "the text is UTF-16 (little-endian, with a byte-order mark), not UTF-8"},
      {"\xFE\xFF" + utf16.substr(1) + '\0',
       "the text is UTF-16 (big-endian, with a byte-order mark)"}};
  for (const auto& c : cases) {
    write_file(tmp / "wide.txt", c.text);
    r = media({"message", tmp / "wide.txt"}, tmp / "w");
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_NE(r.err.find(tmp / "wide.txt: " + c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "w/message.txt"));
  }
}

}  // namespace

TEST(Help, ListsTheFourCommands) {
  const ProcessResult r = run({INTRO_MEDIA_BINARY, "--help"});
  ASSERT_EQ(r.exit_status, 0);
  for (const char* c :
       {"picture FILE", "font FILE", "message FILE", "music FILE", "INTRO_MEDIA_DIR",
        "--loop [ORDER]", "--volume DB", "--fit-level", "--strict",
        "picture  a file of 256 MiB, 65535 pixels a side, 40 million pixels",
        "font     a file of 64 MiB", "message  a text of 512 KiB", "music    a module of 32 MiB"})
    EXPECT_NE(r.out.find(c), std::string::npos) << c;
  const ProcessResult wrong = run({INTRO_MEDIA_BINARY, "paint", "x"});
  EXPECT_EQ(wrong.exit_status, 2);
  EXPECT_NE(wrong.err.find("unknown command 'paint'"), std::string::npos) << wrong.err;
  // The music options belong to music, and take what they say.
  struct {
    std::vector<std::string> args;
    const char* says;
  } misuse[] = {{{"message", "x", "--loop"}, "--loop belongs to the music command"},
                {{"music", "x", "--volume", "loud"}, "--volume takes a change in dB"},
                {{"music", "x", "--volume", "-3", "--fit-level"}, "give one"},
                {{"music", "x", "--strict"}, "--strict belongs to the message command"},
                {{"message", "x", "--out", ""},
                 "--out needs a folder's name, not '': give one, such as media"},
                {{"font", "x", "--weight", "99999999999999999999"},
                 "--weight takes a whole number from 0 to 128"},
                {{"music", "x", "--volume", "nan"}, "--volume takes a change in dB"},
                {{"message", "x\x1b[2J", "--loop"}, "--loop belongs to the music command"}};
  for (const auto& m : misuse) {
    std::vector<std::string> argv = {INTRO_MEDIA_BINARY};
    argv.insert(argv.end(), m.args.begin(), m.args.end());
    const ProcessResult r = run(argv);
    EXPECT_EQ(r.exit_status, 2) << m.says;
    EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
  }
}
