// Command-line parsing for intro-capture: every value is checked here, so
// the render itself never meets a bad request.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/pacer.h"
#include "app/pad.h"
#include "video_form.h"

namespace {

// @FRAME_RATE@, @PASS_LAST@ (the last frame of one pass of the message) and
// the @TV_LAYOUTS@ line are filled in by usage_text() from the intro's own numbers.
const char USAGE[] =
    "usage: intro-capture [options]\n"
    "Renders the QUORVAN intro without a window and without pacing: frames as PNG\n"
    "files, an animated GIF and the soundtrack as a WAV file, all into one folder.\n"
    "Frame 0 is the first frame shown; the intro shows @FRAME_RATE@ frames a second.\n"
    "\n"
    "  --out DIR        folder for the files written (default: capture); made if missing\n"
    "  --frames LIST    frames saved as DIR/frame-NNNNN.png; LIST is comma-separated\n"
    "                   frame numbers N and ranges A-B (inclusive), e.g. 0-599 or 0,20,40-45\n"
    "  --every K        save every K-th frame of each range (A, A+K, A+2K, ...); without\n"
    "                   --frames, every K-th frame of one pass of the message (0-@PASS_LAST@)\n"
    "  --gif A-B        write DIR/scroller.gif, a looping animation of frames A to B\n"
    "  --gif-step K     put every K-th frame into the animation (default 2: 30 pictures a\n"
    "                   second; GIF viewers slow down steps of 1)\n"
    "  --wav            write the soundtrack to DIR/music.wav (22100 Hz, 16-bit stereo,\n"
    "                   libmikmod's mixer with the intro's settings, as its disk writer)\n"
    "  --seconds S      only the first S seconds of the soundtrack (default: the whole\n"
    "                   song once through, up to its jump back if it loops; 1800 s at most);\n"
    "                   with --video, the video's length\n"
    "  --video FILE     write the intro as one video file with its sound, in sync from\n"
    "                   frame 0; the name's end picks the form: .mp4 (H.264 and AAC, for\n"
    "                   sites and browsers), .webm (VP9 and Opus) or .mkv (lossless:\n"
    "                   H.264 RGB at quantiser 0, and FLAC); the range is --frames A-B\n"
    "                   or --seconds S from frame 0, by default one pass of the message\n"
    "                   (frames 0-@PASS_LAST@); a progress line on stderr when it is a terminal\n"
    "  --scale K        video only: each pixel as a K x K block, 1 to 4 (default 3)\n"
    "@TV_LAYOUTS@"
    "  --press LIST     pad presses F:B, comma-separated: button B is pressed right after\n"
    "                   frame F is shown (0 up, 2 left, 4 down, 6 right, 9 Select); on a TV\n"
    "                   layout frame F+1 shows the moved picture; 9 ends the intro after F\n"
    "                   (and the video with its sound; refused before the video's range)\n"
    "  --help           this text\n"
    "\n"
    "Any folder or file name works. Every file (frame, animation, WAV, video) is\n"
    "written under a hidden name beside its own and takes it only when whole: a\n"
    "failed or interrupted run leaves the file that was there. Ctrl-C or a kill\n"
    "(SIGTERM) ends a run within a frame; PNG files already written stay.\n"
    "Exit status: 0 done, 1 a file or the folder could not be written or the run was\n"
    "interrupted, 2 bad arguments.\n";

bool parse_number(const std::string& text, long& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool parse_frame(const std::string& text, long& frame, std::string& error) {
  if (!parse_number(text, frame)) {
    error = "'" + text + "' is not a frame number";
    return false;
  }
  if (frame > MAX_FRAME) {
    error = "frame " + text + " is past the last frame this tool renders (" +
            std::to_string(MAX_FRAME) + ")";
    return false;
  }
  return true;
}

// "N" or "A-B" with A <= B.
bool parse_range(const std::string& text, FrameRange& range, std::string& error) {
  if (text.empty()) {
    error = "empty frame range";
    return false;
  }
  const size_t dash = text.find('-');
  if (dash == 0) {
    error = "'" + text + "' is not a frame range A-B, nor a frame number: frames count from 0";
    return false;
  }
  if (dash + 1 == text.size()) {
    error = "'" + text + "' is not a frame range A-B: the last frame is missing";
    return false;
  }
  if (dash == std::string::npos) {
    if (!parse_frame(text, range.first, error)) return false;
    range.last = range.first;
    return true;
  }
  if (!parse_frame(text.substr(0, dash), range.first, error) ||
      !parse_frame(text.substr(dash + 1), range.last, error)) {
    error = "'" + text + "' is not a frame range A-B (" + error + ")";
    return false;
  }
  if (range.last < range.first) {
    error = "frame range " + text + " is reversed: the first frame must not be after the last";
    return false;
  }
  return true;
}

bool parse_frame_list(const std::string& text, std::vector<FrameRange>& ranges,
                      std::string& error) {
  if (text.empty()) {
    error = "empty frame list";
    return false;
  }
  for (const std::string& item : split(text, ',')) {
    FrameRange range;
    if (!parse_range(item, range, error)) return false;
    ranges.push_back(range);
  }
  return true;
}

bool parse_step(const std::string& text, long& step, std::string& error) {
  if (!parse_number(text, step) || step < 1 || step > MAX_FRAME) {
    error = "'" + text + "' is not a step of 1 or more frames";
    return false;
  }
  return true;
}

bool parse_presses(const std::string& text, std::vector<PadPress>& presses, std::string& error) {
  for (const std::string& item : split(text, ',')) {
    const size_t colon = item.find(':');
    long frame = 0;
    long button = 0;
    if (colon == std::string::npos || !parse_number(item.substr(0, colon), frame) ||
        !parse_number(item.substr(colon + 1), button)) {
      error = "'" + item + "' is not a press FRAME:BUTTON";
      return false;
    }
    if (frame > MAX_FRAME || button > 255) {
      error = "press " + item + " is out of range (frames up to " + std::to_string(MAX_FRAME) +
              ", buttons 0-255)";
      return false;
    }
    presses.push_back(PadPress{frame, static_cast<int>(button)});
  }
  return true;
}

// "A, B, C or D", the TV layouts' names.
std::string tv_layout_names() {
  std::string names;
  for (int i = 0; i < TV_LAYOUT_COUNT; ++i) {
    if (i > 0) names += i + 1 == TV_LAYOUT_COUNT ? " or " : ", ";
    names += TV_LAYOUTS[i].name;
  }
  return names;
}

bool parse_tv(const std::string& text, TvOutMode& mode, std::string& error) {
  for (const TvLayout& layout : TV_LAYOUTS) {
    if (text == layout.name) {
      mode = layout.mode;
      return true;
    }
  }
  error = "unknown TV layout '" + text + "' (" + tv_layout_names() + ")";
  return false;
}

// The --tv lines of the usage: each layout with its display's size,
// wrapped before 80 columns under the option's text.
std::string tv_usage_lines() {
  const std::string indent(19, ' ');
  std::string text = "  --tv MODE        the TV layout:";
  size_t line_start = 0;
  for (int i = 0; i < TV_LAYOUT_COUNT; ++i) {
    const TvLayout& l = TV_LAYOUTS[i];
    std::string item = i + 1 == TV_LAYOUT_COUNT && i > 0 ? "or " : "";
    item += std::string(l.name) + " (" + (i == 0 ? "default, " : "") + std::to_string(l.width) +
            "x" + std::to_string(l.height) + ")" + (i + 2 < TV_LAYOUT_COUNT ? "," : "");
    if (text.size() - line_start + 1 + item.size() > 80) {
      text += "\n";
      line_start = text.size();
      text += indent + item;
    } else {
      text += " " + item;
    }
  }
  return text + "\n";
}

void fill_in(std::string& text, const std::string& field, const std::string& value) {
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at))
    text.replace(at, field.size(), value);
}

bool parse_seconds(const std::string& text, double& seconds, std::string& error) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
    error = "'" + text + "' is not a length in seconds (more than 0, at most 3600)";
    return false;
  }
  return true;
}

bool takes_value(const std::string& name) {
  static const char* const names[] = {"--out",     "--frames", "--every", "--gif",   "--gif-step",
                                      "--seconds", "--tv",     "--press", "--video", "--scale"};
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

bool apply(const std::string& name, const std::string& value, CaptureOptions& o,
           std::string& error) {
  bool ok = true;
  if (name == "--out") {
    o.out_dir = value;
    if (value.empty()) {
      error = "empty output folder";
      ok = false;
    }
  } else if (name == "--frames") {
    ok = parse_frame_list(value, o.frames, error);
  } else if (name == "--every") {
    ok = parse_step(value, o.every, error);
    o.every_given = true;
  } else if (name == "--gif") {
    ok = parse_range(value, o.gif_range, error);
    o.gif = true;
  } else if (name == "--gif-step") {
    ok = parse_step(value, o.gif_step, error);
    o.gif_step_given = true;
  } else if (name == "--seconds") {
    ok = parse_seconds(value, o.seconds, error);
    o.seconds_given = true;
  } else if (name == "--tv") {
    ok = parse_tv(value, o.tv, error);
  } else if (name == "--press") {
    ok = parse_presses(value, o.presses, error);
  } else if (name == "--video") {
    o.video = value;
    VideoForm form;
    if (!video_form_of(value, form)) {
      error =
          "cannot tell the form of '" + value + "' from its name: end it in .mp4, .webm or .mkv";
      ok = false;
    }
  } else if (name == "--scale") {
    long scale = 0;
    ok = parse_number(value, scale) && scale >= 1 && scale <= MAX_VIDEO_SCALE;
    if (!ok) error = "'" + value + "' is not a scale of 1 to " + std::to_string(MAX_VIDEO_SCALE);
    o.scale = static_cast<int>(scale);
    o.scale_given = true;
  }
  if (!ok) error = name + ": " + error;
  return ok;
}

// A video is one file of one range: the frames of --frames A-B, or the
// first --seconds S, or one pass of the message.
bool check_video(CaptureOptions& o, const std::vector<std::string>& given, std::string& error) {
  for (const std::string& name : given) {
    if (name == "--every" || name == "--gif" || name == "--gif-step" || name == "--wav" ||
        name == "--out") {
      error = "--video writes one file, named by itself: " + name +
              " is for the PNG, GIF and WAV files (run the tool again for those)";
      return false;
    }
  }
  if (o.seconds_given && !o.frames.empty()) {
    error = "--video takes --frames or --seconds, not both";
    return false;
  }
  if (o.frames.size() > 1) {
    error = "--video takes one range of frames A-B";
    return false;
  }
  if (!o.frames.empty()) {
    o.video_range = o.frames[0];
    o.frames.clear();
  } else if (o.seconds_given) {
    const long frames = std::lround(o.seconds * FRAME_RATE);
    if (frames < 1 || frames - 1 > MAX_FRAME) {
      error = "--seconds: '" + std::to_string(o.seconds) + "' gives no whole frame up to frame " +
              std::to_string(MAX_FRAME);
      return false;
    }
    o.video_range = FrameRange{0, frames - 1};
  } else {
    o.video_range = FrameRange{0, MESSAGE_PASS_FRAMES - 1};
  }
  for (const PadPress& p : o.presses) {
    if (p.button == BUTTON_QUIT && p.frame < o.video_range.first) {
      error = "--press " + std::to_string(p.frame) + ":9 ends the intro after frame " +
              std::to_string(p.frame) + ", before the video's first frame " +
              std::to_string(o.video_range.first) +
              ": the video would hold no frame (press 9 later, or start the range earlier)";
      return false;
    }
  }
  return true;
}

bool check_combination(CaptureOptions& o, const std::vector<std::string>& given,
                       std::string& error) {
  if (o.scale_given && o.video.empty()) {
    error = "--scale needs --video";
    return false;
  }
  if (!o.video.empty()) return check_video(o, given, error);
  if (o.seconds_given && !o.wav) {
    error = "--seconds needs --wav or --video";
    return false;
  }
  if (o.gif_step_given && !o.gif) {
    error = "--gif-step needs --gif";
    return false;
  }
  if (o.gif && (o.gif_range.last - o.gif_range.first) / o.gif_step + 1 > MAX_GIF_PICTURES) {
    error = "--gif: more than " + std::to_string(MAX_GIF_PICTURES) +
            " pictures; shorten the range or raise --gif-step";
    return false;
  }
  if (o.frames.empty() && !o.every_given && !o.gif && !o.wav) {
    error = "nothing to do: ask for --frames, --every, --gif, --wav or --video (see --help)";
    return false;
  }
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, CaptureOptions& options, std::string& error) {
  options = CaptureOptions{};
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      has_value = true;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;
    }
    if (arg == "--wav") {
      if (has_value) {
        error = "--wav takes no value (use --seconds for a length)";
        return false;
      }
      options.wav = true;
      given.push_back(arg);
      continue;
    }
    if (!takes_value(arg)) {
      error = "unknown option '" + std::string(argv[i]) + "' (see --help)";
      return false;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        error = arg + " needs a value (see --help)";
        return false;
      }
      value = argv[++i];
    }
    if (!apply(arg, value, options, error)) return false;
    given.push_back(arg);
  }
  return check_combination(options, given, error);
}

const char* usage_text() {
  static const std::string text = [] {
    std::string t = USAGE;
    fill_in(t, "@FRAME_RATE@", std::to_string(FRAME_RATE));
    fill_in(t, "@PASS_LAST@", std::to_string(MESSAGE_PASS_FRAMES - 1));
    fill_in(t, "@TV_LAYOUTS@", tv_usage_lines());
    return t;
  }();
  return text.c_str();
}

bool png_wanted(const CaptureOptions& o, long n) {
  if (o.frames.empty()) {
    return o.every_given && n < MESSAGE_PASS_FRAMES && n % o.every == 0;
  }
  for (const FrameRange& r : o.frames) {
    if (n >= r.first && n <= r.last && (n - r.first) % o.every == 0) return true;
  }
  return false;
}

long last_frame_needed(const CaptureOptions& o) {
  long last = -1;
  if (o.frames.empty() && o.every_given) last = MESSAGE_PASS_FRAMES - 1;
  for (const FrameRange& r : o.frames) {
    if (r.last > last) last = r.last;
  }
  if (o.gif && o.gif_range.last > last) last = o.gif_range.last;
  return last;
}

const char* tv_mode_name(TvOutMode mode) { return tv_layout(mode).name; }
