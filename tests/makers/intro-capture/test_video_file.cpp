// The video writer on its own: a file of no picture is never written, in
// any form, and the file that was there stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "video_file.h"

TEST(CaptureVideoFile, AFileOfNoPictureIsRefusedAndTheOneThereKept) {
  for (const char* extension : {".mkv", ".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    const TempFolder dir;
    const std::string path = dir / (std::string("intro") + extension);
    write_file(path, "an earlier video");
    std::string error;
    VideoFile* video = open_video(path, 32, 24, 1, 22100, error);
    ASSERT_NE(video, nullptr) << error;
    EXPECT_FALSE(finish_video(video, error));
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), "an earlier video");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}
