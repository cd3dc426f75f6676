#include "video_form.h"

namespace {

struct FormName {
  const char* extension;
  const char* name;
};

// In the order of VideoForm.
const FormName FORM_NAMES[] = {
    {".mp4", "MP4 (H.264, AAC)"},
    {".webm", "WebM (VP9, Opus)"},
    {".mkv", "Matroska (lossless H.264 RGB, FLAC)"},
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool video_form_of(const std::string& path, VideoForm& form) {
  for (int i = 0; i < 3; ++i) {
    if (ends_with(path, FORM_NAMES[i].extension)) {
      form = static_cast<VideoForm>(i);
      return true;
    }
  }
  return false;
}

const char* video_form_name(VideoForm form) { return FORM_NAMES[static_cast<int>(form)].name; }

const char* video_form_extension(VideoForm form) {
  return FORM_NAMES[static_cast<int>(form)].extension;
}
