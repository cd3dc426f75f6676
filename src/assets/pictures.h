// Picture preparation: decoding the embedded BMPs from memory and converting
// them to the display's format.
#pragma once

#include "intro_state.h"

// Decodes a BMP held in memory; null when it does not decode.
SDL_Surface* decode_picture(const EmbeddedBlob& blob);

// background and dimmed_background: two separate conversions of the picture.
void prepare_background(IntroState& s);

// font, with magenta as its colour key (the letters' bodies let the picture through).
void prepare_font(IntroState& s);
