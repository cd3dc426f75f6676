// Picture preparation from the embedded BMPs.
#include "assets/pictures.h"

SDL_Surface* decode_picture(const EmbeddedBlob& blob) {
  SDL_RWops* stream = SDL_RWFromConstMem(blob.bytes, static_cast<int>(blob.size));
  SDL_Surface* decoded = SDL_LoadBMP_RW(stream, 0);
  // The stream is needed only while decoding; a stream the library could
  // not make is no stream to close.
  if (stream != nullptr) SDL_RWclose(stream);
  return decoded;
}

// SDL_DisplayFormat of a missing picture, or without a video mode, gives null.
static SDL_Surface* to_display_format(SDL_Surface* picture) {
  return picture != nullptr ? SDL_DisplayFormat(picture) : nullptr;
}

void prepare_background(IntroState& s) {
  SDL_Surface* decoded = decode_picture(s.assets->background);
  s.background = to_display_format(decoded);
  s.dimmed_background = to_display_format(decoded);
  SDL_FreeSurface(decoded);
}

void prepare_font(IntroState& s) {
  SDL_Surface* decoded = decode_picture(s.assets->font);
  s.font = to_display_format(decoded);
  SDL_FreeSurface(decoded);
  if (s.font != nullptr) {
    SDL_SetColorKey(s.font, SDL_SRCCOLORKEY, SDL_MapRGB(s.font->format, 255, 0, 255));
  }
}
