// The forms of video file the capture tool writes, told by the file name's
// end: MP4 (H.264 and AAC), WebM (VP9 and Opus) or Matroska (H.264 RGB at
// quantiser 0 and FLAC, both exact).
#pragma once

#include <string>

enum class VideoForm { Mp4, WebM, Matroska };

// The form a file name asks for; false for a name without a known extension.
bool video_form_of(const std::string& path, VideoForm& form);
const char* video_form_name(VideoForm form);
const char* video_form_extension(VideoForm form);
