// intro-media's command line.
#include "options.h"

#include <cmath>
#include <cstdlib>

#include "files.h"

namespace {

const char* const USAGE =
    "usage: intro-media COMMAND INPUT [options]\n"
    "\n"
    "Writes one of the intro's media files into a folder (default media/), then\n"
    "build and run the intro with that folder:\n"
    "    tools/run-desktop.sh -DINTRO_MEDIA_DIR=media\n"
    "Files the folder lacks are taken from the intro's own media.\n"
    "\n"
    "commands:\n"
    "  picture FILE   a PNG, JPEG or BMP of any size -> background.bmp (320 x 240,\n"
    "                 256 colours, dithered), with a report on how the scroll band\n"
    "                 reads over it and preview.png\n"
    "      --fit fill     scale to cover the screen, cropping the overhang (default)\n"
    "      --fit fit      scale to fit inside it, the rest filled with the matte\n"
    "      --fit X,Y,W,H  use only this part of the picture (pixels), then fill\n"
    "      --matte RRGGBB colour behind transparent parts and fit's bars (000000)\n"
    "      --dither D     dithering from 0 (none) to 1 (full, default)\n"
    "  font FILE      a TrueType or OpenType font -> font.bmp (the 1180 x 20 strip\n"
    "                 of the codes 32 to 90), font-preview.png and preview.png\n"
    "      --weight N     extra sideways weight in 1/64 pixel, 0 to 128 (64); the\n"
    "                     red outline is always one pixel (two leave no room)\n"
    "  message FILE   UTF-8 text (- for standard input) -> message.txt (823\n"
    "                 characters: 20 spaces, the text in capitals, spaces)\n"
    "      --preview      only show the result and its timing; write nothing\n"
    "      --strict       refuse a text with signs the font lacks, instead of\n"
    "                     replacing or dropping them (each change is listed)\n"
    "  music FILE     an S3M module, checked and described as the intro plays it\n"
    "                 -> music.s3m (the same bytes, unless one of these is given)\n"
    "      --loop [ORDER] end the song with a jump back (Bxx) to ORDER (default the\n"
    "                     first order played) on the last row it plays, so it plays\n"
    "                     for as long as the intro runs; nothing before changes\n"
    "      --volume DB    change the global volume by DB, for example -3\n"
    "      --fit-level    lower the global volume until nothing clips\n"
    "\n"
    "options of every command:\n"
    "  --out DIR      the media folder (media)\n"
    "  --help         this text\n"
    "\n"
    "The largest input each command takes (larger ones are refused):\n"
    "  picture  a file of 256 MiB, 65535 pixels a side, 40 million pixels\n"
    "  font     a file of 64 MiB\n"
    "  message  a text of 512 KiB (the message itself holds 803 characters)\n"
    "  music    a module of 32 MiB, played for at most 20 minutes\n"
    "\n"
    "Exit status: 0 written, 1 refused (the message says how to fix it) or a preview\n"
    "not written, 2 wrong use.\n";

bool takes_value(const std::string& command, const std::string& name) {
  if (name == "--out") return true;
  if (command == "picture") return name == "--fit" || name == "--matte" || name == "--dither";
  if (command == "font") return name == "--weight";
  if (command == "music") return name == "--volume";
  return false;
}

// A decimal number in plain notation (no exponent, no "inf" or "nan").
bool parse_decimal(const std::string& text, double lo, double hi, double& value) {
  if (text.empty() || text.size() > 32 ||
      text.find_first_not_of("+-.0123456789") != std::string::npos)
    return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == 0 && std::isfinite(value) && value >= lo && value <= hi;
}

bool bad(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// "fill", "fit" or "X,Y,W,H" in pixels of the picture.
bool parse_fit(const std::string& text, PictureOptions& o) {
  if (text == "fill" || text == "fit") {
    o.fit = text == "fill" ? FitMode::Fill : FitMode::Fit;
    return true;
  }
  long v[4];
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',', from) : text.size();
    if (comma == std::string::npos) return false;
    if (!parse_whole(text.substr(from, comma - from), i < 2 ? 0 : 1, 65535, v[i])) return false;
    from = comma + 1;
  }
  o.fit = FitMode::Crop;
  o.crop_x = int(v[0]), o.crop_y = int(v[1]), o.crop_w = int(v[2]), o.crop_h = int(v[3]);
  return true;
}

bool parse_value(const std::string& command, const std::string& name, const std::string& value,
                 MediaOptions& o, std::string& error) {
  const std::string typed = "'" + printable(value) + "'";
  if (name == "--out") {
    if (value.empty())
      return bad(error, "--out needs a folder's name, not '': give one, such as media");
    o.out = value;
    return true;
  }
  if (command == "picture" && name == "--fit") {
    if (!parse_fit(value, o.picture))
      return bad(
          error,
          "--fit takes fill, fit or X,Y,W,H (whole pixels: X and Y from 0, W and H from 1, each at "
          "most 65535), not " +
              typed);
    return true;
  }
  if (command == "picture" && name == "--matte") {
    const std::string hex = !value.empty() && value[0] == '#' ? value.substr(1) : value;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return bad(error,
                 "--matte takes a colour as RRGGBB (hexadecimal, such as 1a2b3c), not " + typed);
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    o.picture.matte[0] = uint8_t(v >> 16), o.picture.matte[1] = uint8_t(v >> 8),
    o.picture.matte[2] = uint8_t(v);
    return true;
  }
  if (command == "picture" && name == "--dither") {
    if (!parse_decimal(value, 0, 1, o.picture.dither))
      return bad(error, "--dither takes a number from 0 to 1, such as 0.5, not " + typed);
    return true;
  }
  if (command == "font" && name == "--weight") {
    long v = 0;
    if (!parse_whole(value, 0, 128, v))
      return bad(error, "--weight takes a whole number from 0 to 128, not " + typed);
    o.font.weight64 = int(v);
    return true;
  }
  if (command == "music" && name == "--volume") {
    if (!parse_decimal(value, -60, 60, o.music.volume_db))
      return bad(error, "--volume takes a change in dB from -60 to 60, such as -3, not " + typed);
    o.music.volume = true;
    return true;
  }
  return bad(error, "unknown option " + printable(name));
}

}  // namespace

const char* media_usage_text() { return USAGE; }

bool parse_whole(const std::string& text, long lo, long hi, long& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 1000000000L) return false;  // far past any range asked for
  }
  value = negative ? -v : v;
  return value >= lo && value <= hi;
}

bool parse_media_options(const std::vector<std::string>& args, MediaOptions& o,
                         std::string& error) {
  o = MediaOptions{};
  std::vector<std::string> plain;
  bool fit_level = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return true;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (arg == "--preview" || arg == "--strict" || arg == "--fit-level") {
        (arg == "--preview" ? o.preview : arg == "--strict" ? o.strict : fit_level) = true;
        continue;
      }
      if (arg == "--loop") {
        o.music.loop = true;
        // An order number may follow; anything else is the next argument.
        const std::string next = i + 1 < args.size() ? args[i + 1] : "";
        if (!next.empty() && next.find_first_not_of("0123456789") == std::string::npos) {
          long order = 0;
          if (!parse_whole(next, 0, 255, order))
            return bad(error, "--loop takes an order from 0 to 255, not '" + next + "'");
          o.music.loop_order = int(order);
          ++i;
        }
        continue;
      }
      const std::string command = plain.empty() ? "" : plain[0];
      if (!takes_value(command, arg))
        return bad(error, "unknown option " + printable(arg) +
                              (command.empty() ? "" : " for " + printable(command)));
      if (i + 1 >= args.size()) return bad(error, printable(arg) + " needs a value");
      if (!parse_value(command, arg, args[++i], o, error)) return false;
      continue;
    }
    plain.push_back(arg);
  }
  if (plain.empty()) return bad(error, "no command given");
  o.command = plain[0];
  if (o.command != "picture" && o.command != "font" && o.command != "message" &&
      o.command != "music")
    return bad(error, "unknown command '" + printable(o.command) + "'");
  if (plain.size() != 2) return bad(error, o.command + " takes one input file");
  if (o.preview && o.command != "message")
    return bad(error, "--preview belongs to the message command");
  if (o.strict && o.command != "message")
    return bad(error, "--strict belongs to the message command");
  if ((o.music.loop || fit_level) && o.command != "music")
    return bad(error, std::string(o.music.loop ? "--loop" : "--fit-level") +
                          " belongs to the music command");
  o.music.fit_level = fit_level;
  if (o.music.volume && o.music.fit_level)
    return bad(error, "--volume and --fit-level both set the level: give one");
  o.input = plain[1];
  if (o.input.empty())
    return bad(error, o.command + " was given an empty name: name its input file");
  while (o.out.size() > 1 && o.out.back() == '/') o.out.pop_back();
  return true;
}
