// Shared pieces of the benchmarks: display, prepared pictures, bare frames, mixer.
#include "bench_support.h"

#include <cstdlib>
#include <cstring>

#include "app/intro.h"
#include "app/pacer.h"
#include "display/display.h"
#include "fx/scroller.h"
#include "music/music.h"

bool open_display(IntroState& s) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  s.assets = &EMBEDDED_ASSETS;
  setup_display(s, TvOutMode::Off);
  return s.display != nullptr && s.back_buffer != nullptr;
}

bool prepare_state(IntroState& s) {
  s.scroller = ScrollerState{0, 0, 0};
  return prepare_pictures(s);
}

void close_display(IntroState& s) {
  SDL_FreeSurface(s.background);
  SDL_FreeSurface(s.dimmed_background);
  SDL_FreeSurface(s.slice);
  SDL_FreeSurface(s.font);
  SDL_FreeSurface(s.back_buffer);
  s.background = s.dimmed_background = s.slice = s.font = s.back_buffer = nullptr;
  SDL_Quit();
}

std::vector<ScrollerState> sample_message_pass() {
  std::vector<ScrollerState> sample;
  ScrollerState at{0, 0, 0};
  for (int f = 0; f < MESSAGE_PASS_FRAMES; ++f) {
    if (f % SAMPLE_STRIDE == 0) sample.push_back(at);
    advance_scroller(at);
  }
  return sample;
}

BareFrames record_bare_frames(const IntroState& s, const std::vector<ScrollerState>& frames) {
  BareFrames bare;
  bare.frames = static_cast<int>(frames.size());
  bare.strips_per_frame = SCROLL_COLUMNS * STRIPS_PER_COLUMN;
  for (const ScrollerState& at : frames) {
    int x0 = at.scroll_x;
    uint8_t phase = at.phase_base;
    int t = at.text_pos;
    for (int column = 0; column < SCROLL_COLUMNS; ++column) {
      uint8_t p = phase;
      const int g = s.glyph_x[s.assets->message.bytes[t]];
      for (int k = 0; k < GLYPH_SIZE; k += STRIP_WIDTH) {
        bare.strips.push_back(StripPlace{static_cast<Sint16>(x0 + k),
                                         static_cast<Sint16>((COS_TABLE[p] >> 1) + SCROLL_BASELINE),
                                         static_cast<Sint16>(g + k)});
        ++p;
      }
      if (++t == MESSAGE_LENGTH) t = 0;
      phase = static_cast<uint8_t>(phase + PHASE_STEP_PER_COLUMN);
      x0 += GLYPH_SIZE;
    }
  }
  return bare;
}

void bare_draw(const IntroState& s, const StripPlace* strips, int count) {
  SDL_Rect whole_from = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  SDL_Rect whole_to = whole_from;
  SDL_UpperBlit(s.background, &whole_from, s.back_buffer, &whole_to);
  for (int i = 0; i < count; ++i) {
    const StripPlace& at = strips[i];
    // The library writes the clipped size back into the target rectangle:
    // each call gets fresh ones, as the program's calls do.
    SDL_Rect band = {at.x, at.y, STRIP_WIDTH, GLYPH_SIZE};
    SDL_Rect corner = {0, 0, STRIP_WIDTH, GLYPH_SIZE};
    SDL_UpperBlit(s.dimmed_background, &band, s.slice, &corner);
    SDL_Rect letter = {at.font_x, 0, STRIP_WIDTH, GLYPH_SIZE};
    corner = SDL_Rect{0, 0, STRIP_WIDTH, GLYPH_SIZE};
    SDL_UpperBlit(s.font, &letter, s.slice, &corner);
    corner = SDL_Rect{0, 0, STRIP_WIDTH, GLYPH_SIZE};
    SDL_UpperBlit(s.slice, &corner, s.back_buffer, &band);
  }
}

void bare_show(const IntroState& s) {
  SDL_Rect at = {0, 0, 0, 0};
  SDL_UpperBlit(s.back_buffer, nullptr, s.display, &at);
  SDL_UpdateRect(s.display, 0, 0, 0, 0);
}

bool bare_matches_program(IntroState& s, const std::vector<ScrollerState>& frames,
                          const BareFrames& bare) {
  const size_t bytes = static_cast<size_t>(s.back_buffer->pitch) * s.back_buffer->h;
  std::vector<unsigned char> program(bytes);
  const ScrollerState saved = s.scroller;
  bool same = true;
  for (int f = 0; f < bare.frames && same; ++f) {
    s.scroller = frames[f];
    draw_frame(s);
    std::memcpy(program.data(), s.back_buffer->pixels, bytes);
    SDL_FillRect(s.back_buffer, nullptr, 0x1234);
    bare_draw(s, bare.frame(f), bare.strips_per_frame);
    same = std::memcmp(program.data(), s.back_buffer->pixels, bytes) == 0;
  }
  s.scroller = saved;
  return same;
}

bool init_silent_mixer(IntroState& s) {
  static bool registered = false;
  if (!registered) {
    // A second registration of the same record would make the library's list a cycle.
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterLoader(&load_s3m);
    registered = true;
  }
  md_device = static_cast<UWORD>(MikMod_DriverFromAlias("nosound"));
  md_mixfreq = MIX_FREQUENCY;
  md_mode = MIX_MODE;
  if (MikMod_Init("") != 0) return false;
  s.music_ready = true;
  return true;
}

void load_embedded_module(IntroState& s) {
  s.module_stream =
      SDL_RWFromConstMem(s.assets->music.bytes, static_cast<int>(s.assets->music.size));
  s.module = load_module_rw(s.module_stream, MODULE_VOICES);
}

void free_module(IntroState& s) {
  stop_music(s);
  if (s.module_stream != nullptr) SDL_RWclose(s.module_stream);
  s.module_stream = nullptr;
}

unsigned audio_bytes_of_frame(long frame) {
  // Whole sample frames, spread so that every 60 video frames get exactly 22100.
  const long long before = static_cast<long long>(frame) * MIX_FREQUENCY / FRAME_RATE;
  const long long after = static_cast<long long>(frame + 1) * MIX_FREQUENCY / FRAME_RATE;
  return static_cast<unsigned>((after - before) * 4);  // 16-bit stereo
}
