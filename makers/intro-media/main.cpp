// intro-media: turns a maker's own picture, font, text and tune into the
// four media files the intro is built with, in a folder of the maker's,
// and says what it did and what to look at.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "files.h"
#include "font_strip.h"
#include "handheld_load.h"
#include "image_files.h"
#include "image_read.h"
#include "message.h"
#include "music.h"
#include "options.h"
#include "part_file.h"
#include "picture.h"
#include "preview.h"

namespace {

int usage_error(const std::string& what) {
  std::fprintf(stderr, "intro-media: %s\n(intro-media --help lists the commands and options)\n",
               what.c_str());
  return 2;
}

int refuse(const std::string& what) {
  std::fprintf(stderr, "intro-media: refused: %s\n", what.c_str());
  return 1;
}

// One of the folder's files when it has the length the intro needs, else the
// intro's own; `own` tells which.
EmbeddedBlob folder_or_own(const std::string& path, size_t length, const EmbeddedBlob& fallback,
                           std::vector<uint8_t>& keep, bool& own) {
  std::string ignored;
  own = !(file_exists(path) && read_input(path, length, "media", keep, ignored) &&
          keep.size() == length);
  if (own) return fallback;
  return EmbeddedBlob{keep.data(), keep.size()};
}

// Writes preview.png; false, said on standard error, when it cannot. `note`
// ends the line that names it.
bool preview_folder(const std::string& out, const std::string& note = "") {
  std::vector<uint8_t> bg, font, text;
  bool own_bg, own_font, own_text;
  EmbeddedAssets media = EMBEDDED_ASSETS;
  media.background =
      folder_or_own(out + "/background.bmp", 77878, EMBEDDED_ASSETS.background, bg, own_bg);
  media.font = folder_or_own(out + "/font.bmp", 11958, EMBEDDED_ASSETS.font, font, own_font);
  media.message =
      folder_or_own(out + "/message.txt", MESSAGE_LENGTH, EMBEDDED_ASSETS.message, text, own_text);
  if (!own_text)
    for (uint8_t c : text)
      if (c < 32 || c > 90) {
        media.message = EMBEDDED_ASSETS.message;
        own_text = true;
        break;
      }
  const std::string path = out + "/preview.png";
  std::string error, unusable;
  if (!write_replacing(
          path,
          [&](const std::string& part, std::string& why) {
            return write_preview(media, part, why, unusable);
          },
          error)) {
    if (!unusable.empty())
      error = printable(out) + "/" + unusable +
              ", already in the folder, is not one the intro can show (damaged, or not written by "
              "this tool): make it again with intro-media, or remove it";
    std::fprintf(stderr, "intro-media: no preview: %s\n", error.c_str());
    return false;
  }
  std::printf(
      "Look at %s: frames %ld, %ld and %ld of the intro with %s picture, %s font and %s "
      "message%s.\n",
      printable(path).c_str(), PREVIEW_FRAMES[0], PREVIEW_FRAMES[1], PREVIEW_FRAMES[2],
      own_bg ? "its own" : "this", own_font ? "its own" : "this", own_text ? "its own" : "this",
      note.c_str());
  return true;
}

// Codes 33..90 whose cells in a font strip hold no pixel.
std::vector<int> empty_cells(const std::vector<uint8_t>& bmp) {
  std::vector<int> empty;
  if (bmp.size() != 11958) return empty;
  for (int code = 33; code <= 90; ++code) {
    bool ink = false;
    for (int y = 0; y < 20 && !ink; ++y)
      for (int x = (code - 32) * 20; x < (code - 31) * 20 && !ink; ++x) {
        const uint8_t byte = bmp[118 + size_t(y) * 592 + size_t(x) / 2];
        ink = (x % 2 ? byte & 15 : byte >> 4) != 0;
      }
    if (!ink) empty.push_back(code);
  }
  return empty;
}

// The message the intro will show with the folder: its own message.txt when
// that is one the build takes, else the intro's own; `name` says which.
std::string message_in_use(const std::string& out, std::string& name) {
  std::vector<uint8_t> text;
  std::string ignored;
  bool own = true;
  if (file_exists(out + "/message.txt") &&
      read_input(out + "/message.txt", MESSAGE_LENGTH, "message", text, ignored) &&
      text.size() == size_t(MESSAGE_LENGTH))
    own = std::any_of(text.begin(), text.end(), [](uint8_t c) { return c < 32 || c > 90; });
  name = own ? "the intro's own message" : printable(out) + "/message.txt";
  if (own)
    return std::string(reinterpret_cast<const char*>(EMBEDDED_ASSETS.message.bytes),
                       EMBEDDED_ASSETS.message.size);
  return std::string(text.begin(), text.end());
}

std::string code_list(const std::vector<int>& codes) {
  std::string s;
  for (int c : codes) s += std::string(s.empty() ? "" : " ") + static_cast<char>(c);
  return s;
}

// The codes of `codes` that `text` uses.
std::vector<int> used_in(const std::vector<int>& codes, const std::string& text) {
  std::vector<int> used;
  for (int code : codes)
    if (text.find(static_cast<char>(code)) != std::string::npos) used.push_back(code);
  return used;
}

// Warns when the message the intro will show uses characters the folder's
// font strip leaves empty.
void check_font_against_message(const std::string& out) {
  std::vector<uint8_t> font;
  std::string ignored, name;
  if (!file_exists(out + "/font.bmp") ||
      !read_input(out + "/font.bmp", 11958, "font strip", font, ignored))
    return;
  const std::string text = message_in_use(out, name);
  const std::vector<int> gaps = used_in(empty_cells(font), text);
  if (!gaps.empty())
    std::printf(
        "Warning: %s uses characters that %s/font.bmp has no glyph for: %s (they show as gaps): %s "
        "or "
        "choose a fuller font.\n",
        name.c_str(), printable(out).c_str(), code_list(gaps).c_str(),
        name.compare(0, 9, "the intro") == 0
            ? "write a message of your own without them (intro-media message FILE)"
            : "rewrite the text without them");
}

void next_steps(const std::string& out) {
  std::printf("Build and run the intro with %s/:  tools/run-desktop.sh -DINTRO_MEDIA_DIR=%s\n",
              printable(out).c_str(), shell_word(out).c_str());
}

int do_picture(const MediaOptions& a) {
  const PictureOptions& o = a.picture;
  RgbaImage image;
  std::string error;
  if (!read_image(a.input, image, error)) return refuse(error);
  PictureResult r;
  if (!make_background(image, o, r, error)) return refuse(printable(a.input) + ": " + error);
  if (!make_folder(a.out, error)) return refuse(error);
  const std::string path = a.out + "/background.bmp";
  if (!write_whole_file(path, r.bmp, error)) return refuse(error);
  std::printf("Read %s: %d x %d, %s.\n", printable(a.input).c_str(), image.width, image.height,
              image.form.c_str());
  for (const std::string& w : image.warnings) std::printf("Warning: %s\n", w.c_str());
  std::printf("Scaled by %s.\n", r.how.c_str());
  std::printf(
      "Reduced to %d colours with libimagequant (dithering %.2f, mean square error %.2f).\n",
      r.colours_used, o.dither, r.quantisation_error);
  std::printf("Wrote %s (320 x 240, 8 bits per pixel, 256-entry palette, %zu bytes).\n",
              printable(path).c_str(), r.bmp.size());
  if (r.band.moved_colours > 0)
    std::printf(
        "Moved %d very dark colours (%.1f %% of the pixels) up by a level: their darkened copy "
        "would be "
        "black, which the letters show as holes.\n",
        r.band.moved_colours, 100 * r.band.moved_share);
  std::printf("The band of letters (rows %d-%d):\n", BAND_TOP, BAND_BOTTOM);
  std::printf(
      "  %.1f %% of its pixels differ from their darkened copy by 15 levels or more, so letter "
      "bodies show there.\n",
      100 * r.band.readable_share);
  std::printf(
      "  the red outline's median luminance contrast against the picture is %.2f:1; %.1f %% of the "
      "pixels are close to red.\n",
      r.band.red_contrast, 100 * r.band.near_red_share);
  if (r.band.readable_share < 0.5)
    std::printf(
        "Warning: the picture is dark where the letters run, so their darkened bodies hardly "
        "differ "
        "from it: brighten rows %d-%d or choose another part (--fit X,Y,W,H).\n",
        BAND_TOP, BAND_BOTTOM);
  if (r.band.near_red_share > 0.25)
    std::printf(
        "Warning: much of the band is close to red, where the letters' red outline disappears.\n");
  const bool previewed = preview_folder(
      a.out, image.warnings.empty() ? "" : " (the picture's damaged data would show there)");
  next_steps(a.out);
  return previewed ? 0 : 1;
}

// The strip in its own colours, each pixel drawn 2 x 2, for looking at the glyphs.
bool write_strip_png(const std::vector<uint8_t>& bmp, const std::string& path, std::string& error) {
  const int w = 1180, h = 20, row_bytes = 592, data = 14 + 40 + 64;
  static const uint8_t colours[3][3] = {{0, 0, 0}, {255, 0, 255}, {255, 0, 0}};
  RgbImage img;
  size_image(img, 2 * w, 2 * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t byte = bmp[data + size_t(h - 1 - y) * row_bytes + x / 2];
      const int index = (x % 2 ? byte & 15 : byte >> 4) % 3;
      for (int d = 0; d < 4; ++d) {
        uint8_t* p = &img.rgb[((size_t(2 * y + d / 2)) * 2 * w + 2 * x + d % 2) * 3];
        std::memcpy(p, colours[index], 3);
      }
    }
  return write_replacing(
      path, [&](const std::string& part, std::string& why) { return write_png(part, img, why); },
      error);
}

int do_font(const MediaOptions& a) {
  const FontStripOptions& o = a.font;
  const std::string name = printable(a.input);
  std::vector<uint8_t> bytes;
  FontStripResult r;
  std::string error;
  if (!read_input(a.input, MAX_FONT_BYTES, "font", bytes, error)) return refuse(error);
  if (!render_font_strip_data(bytes, name, o, r, error)) return refuse(error);
  if (r.missing.size() + r.undrawable.size() == 58)
    return refuse(
        name +
        (r.undrawable.empty()
             ? " has none of the characters A-Z, 0-9 and punctuation: choose a text font"
             : " has no character A-Z, 0-9 or punctuation that can be drawn (its "
               "outlines draw nothing: the file is damaged): get the font again from where it "
               "came from, or choose another"));
  // A glyph the font claims but cannot draw would be a gap the maker never
  // hears of: refused where the message needs it.
  std::string message_name;
  const std::string message = message_in_use(a.out, message_name);
  const std::vector<int> needed = used_in(r.undrawable, message);
  if (!needed.empty())
    return refuse(name + ": the font's glyphs for " + code_list(needed) +
                  " draw nothing (their outlines are damaged, "
                  "or no size of them fits the 20-pixel cell), and " +
                  message_name +
                  " uses them: choose another font, or save this one again from its source");
  if (!make_folder(a.out, error)) return refuse(error);
  const std::string path = a.out + "/font.bmp";
  if (!write_whole_file(path, r.bmp, error)) return refuse(error);
  std::printf("Wrote %s (1180 x 20, 59 cells for the codes 32 to 90, weight %d/64).\n",
              printable(path).c_str(), o.weight64);
  if (!r.missing.empty())
    std::printf(
        "Warning: the font has no glyph for %zu characters: %s\n  Their cells are empty, so they "
        "show "
        "as gaps in the scroll text; choose a fuller font or keep them out of the message.\n",
        r.missing.size(), code_list(r.missing).c_str());
  if (!r.undrawable.empty())
    std::printf(
        "Warning: the font's glyphs for %zu characters draw nothing (damaged outlines, or too "
        "large to fit "
        "the cell): %s\n  Their cells are empty, so they show as gaps in the scroll text; keep "
        "them out "
        "of the message or choose another font.\n",
        r.undrawable.size(), code_list(r.undrawable).c_str());
  if (!r.reshaped.empty())
    std::printf("Note: in 20 pixels these could not keep all their holes or separate pieces: %s\n",
                code_list(r.reshaped).c_str());
  check_font_against_message(a.out);
  const std::string strip_png = a.out + "/font-preview.png";
  const bool strip = write_strip_png(r.bmp, strip_png, error);
  if (strip)
    std::printf("Look at %s: every glyph, twice the size.\n", printable(strip_png).c_str());
  else
    std::fprintf(stderr, "intro-media: no glyph preview: %s\n", error.c_str());
  const bool previewed = preview_folder(a.out);
  next_steps(a.out);
  return strip && previewed ? 0 : 1;
}

int do_message(const MediaOptions& a) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_input(a.input, MAX_TEXT_BYTES, "text", bytes, error)) return refuse(error);
  const std::string text(bytes.begin(), bytes.end());
  const std::string name = a.input == "-" ? "standard input" : printable(a.input);
  MessageResult r;
  if (!make_message(text, r, a.strict)) {
    std::string all;
    for (const std::string& p : r.problems) all += "\n  " + name + ": " + p;
    return refuse("the text cannot be the scroll message:" + all);
  }
  for (const std::string& c : r.changes) std::printf("Changed at %s\n", c.c_str());
  if (r.changes_unlisted > 0)
    std::printf("Changed in %zu more places (not listed).\n", r.changes_unlisted);
  const double pass = message_pass_seconds();
  const double start = double(LEAD_SPACES) * FRAMES_PER_CHARACTER / FRAME_RATE;
  std::printf(
      "%d characters of text, %d spaces after it; one pass of the message takes %.1f s "
      "(%d characters of %d frames at %d frames/s): your text enters after %.1f s and its last "
      "character after %.1f s.\n",
      r.used, MESSAGE_LENGTH - LEAD_SPACES - r.used, pass, MESSAGE_LENGTH, FRAMES_PER_CHARACTER,
      FRAME_RATE, start, double(LEAD_SPACES + r.used) * FRAMES_PER_CHARACTER / FRAME_RATE);
  if (a.preview) {
    std::printf("The message, in lines of 60 (spaces to %d follow):\n", MESSAGE_LENGTH);
    for (int i = 0; i < LEAD_SPACES + r.used; i += 60)
      std::printf("  |%s|\n", r.text.substr(size_t(i), 60).c_str());
    std::printf("(--preview: nothing written)\n");
    return 0;
  }
  if (!make_folder(a.out, error)) return refuse(error);
  const std::string path = a.out + "/message.txt";
  if (!write_whole_file(path, std::vector<uint8_t>(r.text.begin(), r.text.end()), error))
    return refuse(error);
  std::printf("Wrote %s (%d characters, no newline).\n", printable(path).c_str(), MESSAGE_LENGTH);
  check_font_against_message(a.out);
  const bool previewed = preview_folder(a.out);
  next_steps(a.out);
  return previewed ? 0 : 1;
}

void describe_play(const MusicReport& r) {
  const double pass = message_pass_seconds();
  if (r.loops)
    std::printf(
        "Played as the intro plays it: %.1f s, then it jumps back and plays on for as long as the "
        "intro runs (one pass of the message: %.1f s).\n",
        r.first_pass_seconds, pass);
  else
    std::printf("Played as the intro plays it: %.1f s%s (one pass of the message: %.1f s).\n",
                r.first_pass_seconds, r.hit_limit ? " and still playing" : ", then it ends", pass);
  std::printf("Peak %.1f dBFS, level (RMS) %.1f dBFS.\n", r.peak_dbfs, r.rms_dbfs);
  std::printf("%s\n", describe_handheld_load(estimate_handheld_load(r.start_voices, r.most_voices),
                                             r.start_voices, r.most_voices, r.most_voices_seconds)
                          .c_str());
  for (const std::string& w : r.warnings) std::printf("Warning: %s\n", w.c_str());
}

void describe_loop(const MusicEditReport& e, bool looped) {
  std::printf(
      "Before, the song %s after %.1f s. Now it plays %.1f s to the jump on order %d, row %d, then "
      "again "
      "from order %d (which starts %.1f s into the song): %.1f s a round, for as long as the intro "
      "runs.\n",
      looped ? "jumped back" : "ended", e.song_end_seconds, e.jump_seconds, e.end_order, e.end_row,
      e.loop_order, e.loop_point_seconds, e.jump_seconds - e.loop_point_seconds);
  std::printf(
      "Checked with libmikmod as the intro plays it: the first %ld sample frames (%.3f s, up to "
      "the jump) "
      "are the song's as before, sample for sample.\n",
      e.identical_frames, e.identical_seconds);
  const auto level = [](double db) {
    char buf[32];
    if (db <= -120) return std::string("silence");
    std::snprintf(buf, sizeof buf, "%.1f dBFS", db);
    return std::string(buf);
  };
  std::printf(
      "At the loop seam the level (RMS) goes from %s in the second before the jump to %s in the "
      "second "
      "after",
      level(e.seam_before_db).c_str(), level(e.seam_after_db).c_str());
  if (e.seam_before_db > -120 && e.seam_after_db > -120)
    std::printf(" (%+.1f dB)", e.seam_after_db - e.seam_before_db);
  std::printf(".\n");
}

int do_music(const MediaOptions& a) {
  const MusicEdits& edits = a.music;
  const std::string name = printable(a.input);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_input(a.input, MAX_MODULE_BYTES, "module", bytes, error)) return refuse(error);
  MusicReport r;
  const bool ok = check_music(bytes, r);
  if (!ok) {
    std::string all;
    for (const std::string& p : r.problems) all += "\n  " + name + ": " + p;
    return refuse("the intro cannot play this module:" + all);
  }
  std::printf(
      "%s: S3M \"%s\", %d enabled channels (at most 16), %d instruments, %d patterns, %d orders.\n",
      name.c_str(), printable(r.title).c_str(), r.enabled_channels, r.instruments, r.patterns,
      r.orders);
  if (edits.loop || edits.volume || edits.fit_level) {
    MusicEditReport e;
    if (!edit_music(bytes, edits, e)) {
      std::string all;
      for (const std::string& p : e.problems) all += "\n  " + name + ": " + p;
      return refuse("the module cannot be changed as asked:" + all);
    }
    std::printf("As it was:\n");
    describe_play(r);
    std::printf("Changed:\n");
    for (const std::string& c : e.changes) std::printf("  %s\n", c.c_str());
    for (const std::string& w : e.warnings) std::printf("Warning: %s\n", w.c_str());
    bytes = e.bytes;
    const bool looped = r.loops;
    if (!check_music(bytes, r)) {
      std::string all;
      for (const std::string& p : r.problems) all += "\n  " + name + ": " + p;
      return refuse("the changed module cannot be played:" + all);
    }
    std::printf("As written:\n");
    if (edits.loop) describe_loop(e, looped);
    describe_play(r);
  } else {
    describe_play(r);
  }
  if (!make_folder(a.out, error)) return refuse(error);
  const std::string path = a.out + "/music.s3m";
  if (!write_whole_file(path, bytes, error)) return refuse(error);
  std::printf("Wrote %s (%zu bytes).\n", printable(path).c_str(), bytes.size());
  next_steps(a.out);
  return 0;
}

}  // namespace

// Ctrl-C or a kill while a file is written: its hidden part file goes, then
// the signal ends the run as it would have.
static void on_interrupt(int signal_number) {
  remove_part_files();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

int main(int argc, char** argv) {
  for (const int signal_number : {SIGINT, SIGTERM}) std::signal(signal_number, on_interrupt);
  MediaOptions a;
  std::string error;
  if (!parse_media_options(std::vector<std::string>(argv + 1, argv + argc), a, error))
    return usage_error(error);
  if (a.help) {
    std::fputs(media_usage_text(), stdout);
    return 0;
  }
  if (a.command == "picture") return do_picture(a);
  if (a.command == "font") return do_font(a);
  if (a.command == "message") return do_message(a);
  return do_music(a);
}
