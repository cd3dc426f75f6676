// A preview of the intro with a maker's media: frames drawn by the intro's
// own code under SDL's dummy video driver, stacked into one PNG.
#pragma once

#include <string>
#include <vector>

#include "assets/embedded.h"

// Frames at which the preview is taken: the band full of letters.
extern const std::vector<long> PREVIEW_FRAMES;

// False with `error`; `unusable` names the media file ("background.bmp" or
// "font.bmp") the intro could not make its pictures from, when that was why.
bool write_preview(const EmbeddedAssets& media, const std::string& png_path, std::string& error,
                   std::string& unusable);
