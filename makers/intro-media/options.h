// intro-media's command line: the command, its input, the folder and the
// options of each command, checked and turned into numbers.
#pragma once

#include <string>
#include <vector>

#include "font_strip.h"
#include "music.h"
#include "picture.h"

struct MediaOptions {
  std::string command, input, out = "media";
  bool help = false;
  PictureOptions picture;
  FontStripOptions font;
  bool preview = false, strict = false;  // message
  MusicEdits music;
};

// Fills `options` from the arguments after the program's name; false with
// `error` (in words that quote what was typed) for a wrong use.
bool parse_media_options(const std::vector<std::string>& args, MediaOptions& options,
                         std::string& error);

// A whole number written in plain digits (with an optional sign) within
// lo..hi; false for anything else, an overflow included.
bool parse_whole(const std::string& text, long lo, long hi, long& value);

const char* media_usage_text();
