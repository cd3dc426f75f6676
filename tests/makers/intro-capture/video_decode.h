// Reading a video file back with FFmpeg's libraries, as a player would:
// every picture as 8-bit RGB, the sound as 16-bit stereo at a rate asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedVideo {
  std::string problem;  // empty when the file was read to its end
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  double frame_rate = 0;
  double duration_seconds = 0;                 // as the container states it
  std::vector<std::vector<uint8_t>> pictures;  // RGB24, in presentation order
  std::vector<int64_t> picture_pts;            // in frames
  std::vector<int16_t> sound;                  // interleaved stereo at sound_rate
  double sound_start_seconds = 0;              // the first decoded sample's time
  int sound_rate = 0;
};

// Decodes the whole file; the sound is converted to `sound_rate` Hz.
DecodedVideo decode_video(const std::string& path, int sound_rate);
