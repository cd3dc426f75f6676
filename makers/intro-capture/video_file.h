// One video file with sound through FFmpeg's libraries: MP4 (H.264 and
// AAC), WebM (VP9 and Opus) or Matroska (H.264 RGB at quantiser 0 and FLAC,
// both exact).
// The file is written under a temporary name beside the one asked for and
// renamed only when it is whole.
#pragma once

#include <cstdint>
#include <string>

#include "image_files.h"
#include "video_form.h"

struct VideoFile;  // the muxer, the two encoders and their buffers

// Opens `path`'s temporary file and both encoders for pictures of
// width x height display pixels, each shown as a scale x scale block, at
// 60 frames a second, and 16-bit stereo sound at `sample_rate`.
VideoFile* open_video(const std::string& path, int width, int height, int scale, int sample_rate,
                      std::string& error);

// One picture of the display's size, shown for one frame.
bool add_video_picture(VideoFile& video, const RgbImage& picture, std::string& error);

// Interleaved 16-bit stereo samples, following those given before.
bool add_video_sound(VideoFile& video, const int16_t* samples, long sample_frames,
                     std::string& error);

// Drains both encoders, finishes the file and gives it its name; on failure
// the temporary file is removed. Frees `video` either way.
bool finish_video(VideoFile* video, std::string& error);

// Removes the temporary file and frees `video` (null is allowed).
void abandon_video(VideoFile* video);
