// PNG and GIF output of the captured display pictures.
#include "image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/pacer.h"
#include "display/widen_channel.h"
#include "part_file.h"

namespace {

// GIF timestamps are hundredths of a second; rounding each picture's start
// keeps the animation on the 60 Hz grid however the steps fall.
int centiseconds(long frame) { return static_cast<int>((frame * 100 + 30) / FRAME_RATE); }

// Gives the part file its name once `ok`, else removes it.
bool finish_part(const std::string& part, const std::string& path, bool ok, std::string& error) {
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot name the finished file " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(part.c_str());
  release_part_file(part);
  return ok;
}

}  // namespace

bool build_pixel_table(const SDL_PixelFormat* f, PixelTable& table) {
  if (f->BytesPerPixel != 2) return false;
  for (Uint32 p = 0; p < 65536; ++p) {
    table.rgb[p][0] = widen_channel(p, f->Rmask, f->Rshift, f->Rloss);
    table.rgb[p][1] = widen_channel(p, f->Gmask, f->Gshift, f->Gloss);
    table.rgb[p][2] = widen_channel(p, f->Bmask, f->Bshift, f->Bloss);
  }
  return true;
}

void size_image(RgbImage& image, int width, int height) {
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
}

void surface_to_rgb(SDL_Surface* surface, const PixelTable& table, RgbImage& image) {
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked) SDL_LockSurface(surface);
  uint8_t* out = image.rgb.data();
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(
        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < image.width; ++x) {
      std::memcpy(out, table.rgb[row[x]], 3);
      out += 3;
    }
  }
  if (locked) SDL_UnlockSurface(surface);
}

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
  std::string part;
  const int fd = create_part_file(path, part, error);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    close(fd);
    return finish_part(part, path, false, error);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_stdio(&png, f, 0, image.rgb.data(), image.width * 3, nullptr) != 0;
  if (!ok) error = "cannot write " + path + ": " + png.message;
  png_image_free(&png);
  if (std::fclose(f) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return finish_part(part, path, ok, error);
}

void start_recording(GifRecording& gif, int width, int height, long first_frame, long step,
                     long pictures) {
  gif.width = width;
  gif.height = height;
  gif.first_frame = first_frame;
  gif.step = step;
  gif.capacity = pictures;
  gif.count = 0;
  gif.pixels.assign(static_cast<size_t>(width) * height * pictures, 0);
}

void record_picture(GifRecording& gif, SDL_Surface* surface) {
  if (gif.count >= gif.capacity) return;
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked) SDL_LockSurface(surface);
  uint16_t* out = gif.pixels.data() + static_cast<size_t>(gif.width) * gif.height * gif.count;
  for (int y = 0; y < gif.height; ++y) {
    std::memcpy(out + static_cast<size_t>(y) * gif.width,
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch,
                static_cast<size_t>(gif.width) * 2);
  }
  if (locked) SDL_UnlockSurface(surface);
  ++gif.count;
}

namespace {

constexpr int PALETTE_SIZE = 256;
constexpr int TRANSPARENT = 255;  // left free in each palette for unchanged pixels

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The pixels that differ from the picture before; null `before`: all of them.
// Nothing changed gives one pixel, left transparent.
Box changed_box(const uint16_t* now, const uint16_t* before, int width, int height) {
  if (before == nullptr) return Box{0, 0, width - 1, height - 1};
  Box box{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (now[y * width + x] == before[y * width + x]) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box.right < 0 ? Box{0, 0, 0, 0} : box;
}

// The palette and pixels of one picture's changed box.
struct PictureCoding {
  GifColorType palette[PALETTE_SIZE];
  std::vector<GifByteType> indices;  // box pixels, row by row
  std::vector<int> slot;             // palette index of each 16-bit value, -1 if none
  std::vector<GifByteType> r, g, b;  // for quantising a picture of many colours
  bool exact;
};

bool is_unchanged(const uint16_t* now, const uint16_t* before, int at) {
  return before != nullptr && now[at] == before[at];
}

// Every colour of the changed pixels when they fit in 255 entries (the
// pictures then come back exactly), else libgif's median cut of the box.
void code_picture(const uint16_t* now, const uint16_t* before, int width, const Box& box,
                  const PixelTable& table, PictureCoding& c) {
  const int w = box.right - box.left + 1;
  const int h = box.bottom - box.top + 1;
  c.indices.assign(static_cast<size_t>(w) * h, TRANSPARENT);
  std::fill(c.slot.begin(), c.slot.end(), -1);
  std::memset(c.palette, 0, sizeof c.palette);
  int used = 0;
  for (int y = box.top; y <= box.bottom && used <= TRANSPARENT; ++y) {
    for (int x = box.left; x <= box.right && used <= TRANSPARENT; ++x) {
      const int at = y * width + x;
      if (is_unchanged(now, before, at) || c.slot[now[at]] >= 0) continue;
      const uint8_t* rgb = table.rgb[now[at]];
      if (used < TRANSPARENT) c.palette[used] = GifColorType{rgb[0], rgb[1], rgb[2]};
      c.slot[now[at]] = used++;
    }
  }
  c.exact = used <= TRANSPARENT;
  if (!c.exact) {
    c.r.resize(c.indices.size());
    c.g.resize(c.indices.size());
    c.b.resize(c.indices.size());
  }
  size_t i = 0;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x, ++i) {
      const int at = y * width + x;
      if (c.exact) {
        if (!is_unchanged(now, before, at))
          c.indices[i] = static_cast<GifByteType>(c.slot[now[at]]);
      } else {
        c.r[i] = table.rgb[now[at]][0];
        c.g[i] = table.rgb[now[at]][1];
        c.b[i] = table.rgb[now[at]][2];
      }
    }
  }
  if (c.exact) return;
  int size = TRANSPARENT;
  std::vector<GifByteType> quantised(c.indices.size());
  GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, c.r.data(),
                    c.g.data(), c.b.data(), quantised.data(), c.palette);
  i = 0;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x, ++i) {
      if (!is_unchanged(now, before, y * width + x)) c.indices[i] = quantised[i];
    }
  }
}

bool put_loop_extension(GifFileType* file) {
  static const GifByteType id[] = "NETSCAPE2.0";
  const GifByteType forever[] = {1, 0, 0};
  return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(file, 11, id) == GIF_OK &&
         EGifPutExtensionBlock(file, 3, forever) == GIF_OK &&
         EGifPutExtensionTrailer(file) == GIF_OK;
}

bool put_picture(GifFileType* file, const GifRecording& gif, long j, const PixelTable& table,
                 PictureCoding& c) {
  const size_t size = static_cast<size_t>(gif.width) * gif.height;
  const uint16_t* now = gif.pixels.data() + size * j;
  const uint16_t* before = j > 0 ? now - size : nullptr;
  const Box box = changed_box(now, before, gif.width, gif.height);
  code_picture(now, before, gif.width, box, table, c);

  const long frame = gif.first_frame + j * gif.step;
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = centiseconds(frame + gif.step) - centiseconds(frame);
  gcb.TransparentColor = before != nullptr ? TRANSPARENT : NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) return false;

  const int w = box.right - box.left + 1;
  const int h = box.bottom - box.top + 1;
  ColorMapObject* palette = GifMakeMapObject(PALETTE_SIZE, c.palette);
  bool ok = palette != nullptr &&
            EGifPutImageDesc(file, box.left, box.top, w, h, false, palette) == GIF_OK;
  for (int y = 0; ok && y < h; ++y)
    ok = EGifPutLine(file, c.indices.data() + static_cast<size_t>(y) * w, w) == GIF_OK;
  GifFreeMapObject(palette);
  return ok;
}

}  // namespace

bool write_gif(const std::string& path, const GifRecording& gif, const PixelTable& table,
               bool& exact_colours, std::string& error) {
  std::string part;
  const int fd = create_part_file(path, part, error);
  if (fd < 0) return false;
  int gif_error = 0;
  GifFileType* file = EGifOpenFileHandle(fd, &gif_error);
  if (file == nullptr) {
    error = "cannot write " + path + ": " + GifErrorString(gif_error);
    close(fd);
    return finish_part(part, path, false, error);
  }
  EGifSetGifVersion(file, true);
  bool ok = EGifPutScreenDesc(file, gif.width, gif.height, 8, 0, nullptr) == GIF_OK &&
            put_loop_extension(file);
  std::unique_ptr<PictureCoding> coding(new PictureCoding);
  coding->slot.assign(65536, -1);
  exact_colours = true;
  for (long j = 0; ok && j < gif.count; ++j) {
    ok = put_picture(file, gif, j, table, *coding);
    exact_colours = exact_colours && coding->exact;
  }
  if (!ok) error = "cannot write " + path + ": " + GifErrorString(file->Error);
  if (EGifCloseFile(file, &gif_error) != GIF_OK && ok) {
    error = "cannot write " + path + ": " + GifErrorString(gif_error);
    ok = false;
  }
  return finish_part(part, path, ok, error);
}
