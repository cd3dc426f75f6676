// Pictures out of the display surface: RGB565 to 8-bit RGB with bit
// replication, PNG files through libpng and an animated GIF through giflib.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// 8-bit R, G, B of every 16-bit pixel value of one surface format.
struct PixelTable {
  uint8_t rgb[65536][3];
};

// False for a format that is not 16 bits a pixel.
bool build_pixel_table(const SDL_PixelFormat* format, PixelTable& table);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows of width * 3 bytes
};

// `image` must have been sized for the surface (size_image).
void size_image(RgbImage& image, int width, int height);
void surface_to_rgb(SDL_Surface* surface, const PixelTable& table, RgbImage& image);

bool write_png(const std::string& path, const RgbImage& image, std::string& error);

// The pictures of an animation, kept as the display's 16-bit pixels until
// the end, when each is coded against the one before.
struct GifRecording {
  int width = 0;
  int height = 0;
  long first_frame = 0;
  long step = 1;
  long capacity = 0;
  long count = 0;
  std::vector<uint16_t> pixels;
};

void start_recording(GifRecording& gif, int width, int height, long first_frame, long step,
                     long pictures);
void record_picture(GifRecording& gif, SDL_Surface* surface);

// Writes the looping animation, each picture as the box that changed since
// the one before; `exact_colours` tells whether every picture kept all its
// colours (a picture of more than 255 new colours is quantised).
bool write_gif(const std::string& path, const GifRecording& gif, const PixelTable& table,
               bool& exact_colours, std::string& error);
