// The checks that run on both machines: one program, built for the desktop
// and for the handheld (where no GoogleTest exists), run by the tests in this
// folder. Modes that write files give the byte-for-byte comparison between
// the two builds; the others check by themselves and exit non-zero on a fault.
//
//   handheld_checks frames OUT         frames around a character step and the message wrap
//   handheld_checks codes OUT          frames that show every character code 0..255 once
//   handheld_checks music DIR UPDATES  the module through the raw disk writer, into DIR/music.raw
//   handheld_checks pacer              the frame grid on a stand-in clock
//   handheld_checks memcpy             the C library's memcpy at every alignment, fenced
//   handheld_checks hand-over GAME MENU_DIR MENU
//   handheld_checks tv-fallback        a framebuffer without the TV sizes
//   handheld_checks tv-root DIR STATE  writes a stand-in root for the TV probe into DIR: a
//                                      cpuinfo naming the ARM920T, a dev/mem holding the registers
//   handheld_checks tv-probe STATE     the layout that setup_display gives from the probe
//   handheld_checks hand-over-built-in the hand-over to the program's own game and menu paths
//   handheld_checks work DIR FRAMES [silent|tv]
//                                      FRAMES frames of work (draw, show, mix into DIR/music.raw,
//                                      or no music), no pacing: for counting instructions and
//                                      cycles (marks for the cycle model: cycle_marks.h); tv:
//                                      silent, on the 288-line TV layout (its rows at odd x)
//   handheld_checks work-oss DIR FRAMES FROM [clock]
//                                      (handheld) the same with the intro's own sound set-up
//                                      into a stand-in OSS device (dsp_stand_in.h, into
//                                      DIR/dsp.raw): FROM frames of music alone, then FRAMES
//                                      of all the work; "clock": after FROM the device keeps
//                                      the cycle model's time (DIR/clock, mark 7 starts it)
//   handheld_checks voices DIR FRAMES  (handheld) one pass of the song (at most FRAMES) through
//                                      the stand-in device, on the frame clock: a line a frame,
//                                      "voices FRAME N POS ROW"
//   handheld_checks pad DIR            (handheld) the pad driver on a file and a FIFO in DIR
//   handheld_checks held-quit DIR      (handheld) button 9 held at start: one frame, then the end
//   handheld_checks no-pad DIR         (handheld) no pad device: no frame, straight to the
//   hand-over
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/hand_over.h"
#include "app/intro.h"
#include "app/pacer.h"
#include "app/pad.h"
#include "cycle_marks.h"
#include "display/display.h"
#include "fx/scroller.h"
#include "music/music.h"
#ifdef INTRO_HANDHELD
#include <pad_joystick.h>

#include "dsp_stand_in.h"
#endif

namespace {

int failures = 0;

void check(bool ok, const char* what, long got = 0, long want = 0) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s (got %ld, want %ld)\n", what, got, want);
  ++failures;
}

void check_eq(long got, long want, const char* what) { check(got == want, what, got, want); }

bool open_video(IntroState& s, TvOutMode mode = TvOutMode::Off) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  s.assets = &EMBEDDED_ASSETS;
  setup_display(s, mode);
  return s.display != nullptr && s.back_buffer != nullptr && prepare_pictures(s);
}

void write_back_buffer(const IntroState& s, FILE* out) {
  const SDL_Surface* b = s.back_buffer;
  for (int y = 0; y < b->h; ++y) {
    std::fwrite(static_cast<const char*>(b->pixels) + y * b->pitch, 2, static_cast<size_t>(b->w),
                out);
  }
}

// Frames around a character step with letters in the band (the message
// opens with blanks), one with the band's last columns past the message's
// end, and the three frames around the wrap back to its first character.
int frames(const char* path) {
  static IntroState s;
  static char previous[SCREEN_WIDTH * SCREEN_HEIGHT * 2];
  if (!open_video(s)) return std::fprintf(stderr, "FAIL: no display\n"), 1;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  const int step_frame = 40 * GLYPH_SIZE;
  const int wrap_frame = 823 * GLYPH_SIZE;
  const int wanted[] = {
      0,          step_frame - 1, step_frame, step_frame + 1, 810 * GLYPH_SIZE, wrap_frame - 1,
      wrap_frame, wrap_frame + 1};
  int frame = 0;
  bool wrapped = false;
  for (int want : wanted) {
    // Frames in between need only the scroller's position.
    const bool next_frame = frame == want;
    for (; frame < want; ++frame) advance_scroller(s.scroller);
    const int text_pos = s.scroller.text_pos;
    draw_frame(s);
    ++frame;
    if (s.scroller.text_pos < text_pos) wrapped = true;
    write_back_buffer(s, out);
    // The band moves every frame where letters are in it.
    const char* pixels = static_cast<const char*>(s.back_buffer->pixels);
    if (next_frame && want < wrap_frame - 1) {
      check(std::memcmp(previous, pixels, sizeof previous) != 0, "the band moved", want);
    }
    std::memcpy(previous, pixels, sizeof previous);
  }
  std::fclose(out);
  check(wrapped, "the message wrapped within the frames written");
  shut_down(s);
  return failures;
}

// A message of every byte value in turn, most of them outside the font: the
// lookup of a code must not depend on whether char is signed.
int codes(const char* path) {
  static IntroState s;
  static unsigned char message[MESSAGE_LENGTH];
  static EmbeddedAssets assets;
  for (int i = 0; i < MESSAGE_LENGTH; ++i) message[i] = static_cast<unsigned char>(i);
  assets = EMBEDDED_ASSETS;
  assets.message = {message, sizeof message};
  if (!open_video(s)) return std::fprintf(stderr, "FAIL: no display\n"), 1;
  s.assets = &assets;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  // The band shows SCROLL_COLUMNS characters: one frame every that many
  // characters shows each of the first 256 at least once.
  for (int shown = 0; shown < 256 + SCROLL_COLUMNS; shown += SCROLL_COLUMNS) {
    draw_frame(s);
    write_back_buffer(s, out);
    for (int f = 1; f < SCROLL_COLUMNS * GLYPH_SIZE; ++f) advance_scroller(s.scroller);
  }
  std::fclose(out);
  shut_down(s);
  return failures;
}

int music(const char* dir, int updates) {
  static IntroState s;
  if (chdir(dir) != 0) return 1;
  s.assets = &EMBEDDED_ASSETS;
  MikMod_RegisterDriver(&drv_raw);
  MikMod_RegisterLoader(&load_s3m);
  // Chosen by number: autodetection would not pass the writer its file.
  md_device = 1;
  init_music_and_load(s);
  check(s.module != nullptr, "module loaded");
  start_music(s);
  for (int i = 0; i < updates; ++i) MikMod_Update();
  shut_down_music(s);
  return failures;
}

// The frame loop's work without the pacer's wait: drawing, presenting and
// mixing the music (through the raw disk writer, as no sound device exists).
// On a TV layout the picture's rows land 7 pixels into the display's rows.
int work(const char* dir, int frame_count, bool with_music, TvOutMode mode) {
  static IntroState s;
  if (chdir(dir) != 0) return 1;
  if (!open_video(s, mode)) return std::fprintf(stderr, "FAIL: no display\n"), 1;
  if (s.tv_out != (mode != TvOutMode::Off))
    return std::fprintf(stderr, "FAIL: not the layout asked for\n"), 1;
  MikMod_RegisterDriver(&drv_raw);
  MikMod_RegisterLoader(&load_s3m);
  md_device = 1;
  init_music_and_load(s);
  start_music(s);
  // For the cycle model: the display surface is the framebuffer on the handheld.
  const char* pixels = static_cast<const char*>(s.display->pixels);
  mark_display_surface(pixels, pixels + s.display->pitch * s.display->h - 1);
  for (int i = 0; i < frame_count; ++i) {
    CYCLE_MARK_DRAW();
    draw_frame(s);
    CYCLE_MARK_PRESENT();
    show_back_buffer(s);
    CYCLE_MARK_MIX();
    if (with_music) update_music();
  }
  CYCLE_MARK_SHUTDOWN();
  shut_down(s);
  return failures;
}

#ifdef INTRO_HANDHELD
int voices_playing(const MODULE* module) {
  int playing = 0;
  for (int v = 0; v < module->numvoices; ++v)
    playing += Voice_Stopped(static_cast<SBYTE>(v)) ? 0 : 1;
  return playing;
}

// The device's account: it was set up as the handheld's and never overfilled.
int check_device() {
  const DspStandInStats d = dsp_stand_in_stats();
  std::printf(
      "device: %llu bytes written, %ld space queries, %ld underruns, %ld frames that "
      "mixed two fragments\n",
      static_cast<unsigned long long>(d.written), d.getospace, d.underruns, d.double_frames);
  check(d.handheld_fragments, "the library asked for two 4,096-byte fragments");
  check(d.written > 0, "the library wrote to the device");
  check_eq(d.overfull, 0, "writes beyond the device's free space");
  return failures;
}

// The intro's own set-up (the OSS driver with its options) on the stand-in.
bool open_music_on_stand_in(IntroState& s) {
  dsp_stand_in_start("dsp.raw");
  setup_music(s);
  if (s.module == nullptr) return std::fprintf(stderr, "FAIL: no module on the device\n"), false;
  start_music(s);
  return true;
}

int work_oss(const char* dir, int frame_count, int from, bool follow_clock) {
  static IntroState s;
  if (chdir(dir) != 0) return 1;
  if (!open_video(s)) return std::fprintf(stderr, "FAIL: no display\n"), 1;
  if (!open_music_on_stand_in(s)) return 1;
  const char* pixels = static_cast<const char*>(s.display->pixels);
  mark_display_surface(pixels, pixels + s.display->pitch * s.display->h - 1);
  int frame = 0;
  for (; frame < from; ++frame) {
    advance_scroller(s.scroller);
    dsp_stand_in_frame(frame);
    update_music();
  }
  CYCLE_MARK_START();
  if (follow_clock) check(dsp_stand_in_follow("clock"), "the model's clock file opens");
  for (; frame < from + frame_count; ++frame) {
    CYCLE_MARK_DRAW();
    draw_frame(s);
    CYCLE_MARK_PRESENT();
    show_back_buffer(s);
    CYCLE_MARK_MIX();
    dsp_stand_in_frame(frame);
    update_music();
  }
  CYCLE_MARK_SHUTDOWN();
  shut_down(s);
  return check_device();
}

int voices(const char* dir, int frame_count) {
  static IntroState s;
  if (chdir(dir) != 0) return 1;
  s.assets = &EMBEDDED_ASSETS;
  if (!open_music_on_stand_in(s)) return 1;
  // One pass: the song ends where it jumps back to an earlier position.
  for (int frame = 0, last = 0; frame < frame_count && Player_Active(); ++frame) {
    dsp_stand_in_frame(frame);
    update_music();
    if (s.module->sngpos < last) break;
    last = s.module->sngpos;
    std::printf("voices %d %d %d %d\n", frame, voices_playing(s.module), s.module->sngpos,
                s.module->patpos);
  }
  shut_down_music(s);
  return check_device();
}
#endif

// The C library's memcpy (on the handheld the runtime's own): every length
// up to a few lines from every source alignment to every destination
// alignment within a cache line, and a few long ones; the destination
// returned, every byte copied and the guard bytes around the destination
// left alone. Sources that end just before an unmapped page or start just
// after one make a read past either end fault (reported with its case).
constexpr size_t COPY_GUARD = 32;
constexpr size_t COPY_SHORT_MAX = 300;
constexpr size_t COPY_LONG[] = {4096, 4097, 4099, 4126, 153600, 153601, 153603, 153630};
constexpr int COPY_LONG_ALIGNMENTS[] = {0, 1, 2, 3, 14, 29};
constexpr size_t COPY_ROOM = 153630 + 2 * COPY_GUARD + 64;

void* (*volatile copy_bytes)(void*, const void*, size_t) = std::memcpy;
alignas(32) unsigned char copy_to[COPY_ROOM];

// The case being copied, for the fault handler.
volatile size_t copy_length;
volatile long copy_src_offset;
volatile int copy_dst_alignment;
const char* volatile copy_where;

void copy_fault(int) {
  char line[200];
  const int n = std::snprintf(
      line, sizeof line,
      "FAIL: memcpy faulted, reading or writing outside its buffers (%s): length %lu, source %ld "
      "bytes into its pages, destination alignment %d\n",
      copy_where, static_cast<unsigned long>(copy_length), static_cast<long>(copy_src_offset),
      copy_dst_alignment);
  if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
  _exit(1);
}

// Pages whose neighbours on both sides are unmapped.
struct FencedPages {
  unsigned char* begin;
  unsigned char* end;
};

bool fence_pages(size_t bytes, FencedPages& out) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t inner = (bytes + page - 1) / page * page;
  void* p =
      mmap(nullptr, inner + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  unsigned char* base = static_cast<unsigned char*>(p);
  if (mprotect(base, page, PROT_NONE) != 0 || mprotect(base + page + inner, page, PROT_NONE) != 0)
    return false;
  out = {base + page, base + page + inner};
  return true;
}

// One copy of length bytes from src into copy_to, dst_alignment bytes past a
// line, checked; false (and reported) on the first wrong byte.
bool copy_case(const FencedPages& pages, const unsigned char* src, size_t length, int dst_alignment,
               const char* where) {
  unsigned char* dst = copy_to + COPY_GUARD + dst_alignment;
  copy_length = length;
  copy_src_offset = src - pages.begin;
  copy_dst_alignment = dst_alignment;
  copy_where = where;
  std::memset(dst - COPY_GUARD, 0xEE, length + 2 * COPY_GUARD);
  void* got = copy_bytes(dst, src, length);
  const char* fault = got != dst ? "the destination not returned" : nullptr;
  for (size_t i = 0; fault == nullptr && i < COPY_GUARD; ++i) {
    if (dst[-1 - static_cast<long>(i)] != 0xEE) fault = "a byte before the destination written";
    if (dst[length + i] != 0xEE) fault = "a byte after the destination written";
  }
  for (size_t k = 0; fault == nullptr && k < length; ++k) {
    if (dst[k] != src[k]) fault = "a byte copied wrong";
  }
  if (fault == nullptr) return true;
  std::fprintf(stderr,
               "FAIL: memcpy: %s (%s): length %lu, source %ld bytes into its pages, destination "
               "alignment %d\n",
               fault, where, static_cast<unsigned long>(length),
               static_cast<long>(src - pages.begin), dst_alignment);
  ++failures;
  return false;
}

int copy() {
  FencedPages pages;
  if (!fence_pages(COPY_ROOM, pages)) return std::fprintf(stderr, "FAIL: no fenced pages\n"), 1;
  // Bytes without a short period, so that a copy from the wrong place shows.
  uint32_t x = 12345;
  for (unsigned char* p = pages.begin; p < pages.end; ++p) {
    x = x * 1103515245u + 12345u;
    *p = static_cast<unsigned char>(x >> 23);
  }
  signal(SIGSEGV, copy_fault);
  signal(SIGBUS, copy_fault);
  for (size_t length = 0; length <= COPY_SHORT_MAX; ++length) {
    for (int dst = 0; dst < 32; ++dst) {
      for (int src = 0; src < 32; ++src) {
        if (!copy_case(pages, pages.begin + 64 + src, length, dst, "inside")) return failures;
      }
      if (!copy_case(pages, pages.end - length, length, dst, "ending at unmapped page") ||
          !copy_case(pages, pages.begin, length, dst, "starting at unmapped page"))
        return failures;
    }
  }
  for (size_t length : COPY_LONG) {
    for (int dst : COPY_LONG_ALIGNMENTS) {
      for (int src : COPY_LONG_ALIGNMENTS) {
        if (!copy_case(pages, pages.begin + 64 + src, length, dst, "long")) return failures;
      }
      if (!copy_case(pages, pages.end - length, length, dst, "long, ending at unmapped page") ||
          !copy_case(pages, pages.begin, length, dst, "long, starting at unmapped page"))
        return failures;
    }
  }
  signal(SIGSEGV, SIG_DFL);
  signal(SIGBUS, SIG_DFL);
  return failures;
}

ClockTime stand_in_time{100, 0};
ClockTime stand_in_clock() {
  // Each reading is one millisecond later.
  stand_in_time.microseconds += 1000;
  if (stand_in_time.microseconds >= 1000000) {
    stand_in_time.microseconds -= 1000000;
    ++stand_in_time.seconds;
  }
  return stand_in_time;
}

int pacer() {
  FramePacer p{};
  p.read_clock = stand_in_clock;
  pacer_start(p);
  check_eq(p.period_us, 16666, "frame period");
  // The grid counts from the first frame's reading (the clock's 1 ms), so
  // the waits end at the first 1 ms reading at or past 16666 us steps.
  const uint32_t ends[] = {0, 16666, 33332, 49998, 66664};
  const uint32_t reached[] = {0, 17000, 34000, 50000, 67000};
  for (int i = 0; i < 5; ++i) {
    pacer_wait(p);
    check_eq(p.deadline_us, ends[i], "deadline");
    check_eq(static_cast<long>(stand_in_time.seconds - 100) * 1000000 + stand_in_time.microseconds -
                 1000,
             reached[i], "clock when the wait ends");
  }
  // Deadlines across the 32-bit wrap of the microsecond clock.
  struct {
    uint32_t now, deadline;
    bool reached;
  } cases[] = {
      {5, 0xFFFFFFF0u, true}, {0xFFFFFFF0u, 5, false}, {16666, 16666, true}, {16665, 16666, false}};
  for (const auto& c : cases)
    check(deadline_reached(c.now, c.deadline) == c.reached, "deadline_reached");

  // Stalls: half a second is caught up on the unchanged grid (the frames
  // after it start at once); more than a second is a clock step, and the
  // grid is laid anew from the first reading after it, instead of 90 frames
  // being run back to back.
  const auto now_us = [] {
    return static_cast<uint32_t>((stand_in_time.seconds - 100) * 1000000u +
                                 stand_in_time.microseconds - 1000);
  };
  stand_in_time.microseconds += 500000;
  if (stand_in_time.microseconds >= 1000000)
    stand_in_time.microseconds -= 1000000, ++stand_in_time.seconds;
  const uint32_t half_stall_end = now_us() + 1000;
  pacer_wait(p);
  check_eq(p.deadline_us, ends[4] + 16666, "after half a second: the next deadline on the grid");
  check_eq(now_us(), half_stall_end, "after half a second: no wait");
  pacer_wait(p);
  check_eq(now_us(), half_stall_end + 1000, "the next frame does not wait either: catching up");
  while (p.deadline_us + 16666 < now_us()) pacer_wait(p);
  const uint32_t grid = p.deadline_us;
  check_eq((grid - ends[0]) % 16666, 0, "caught up on the grid laid from the first frame");
  stand_in_time.seconds += 1;
  stand_in_time.microseconds += 500000;
  if (stand_in_time.microseconds >= 1000000)
    stand_in_time.microseconds -= 1000000, ++stand_in_time.seconds;
  pacer_wait(p);
  const uint32_t rearmed = now_us();
  check_eq(p.deadline_us, rearmed,
           "after a second and a half: the grid starts at the reading after the stall");
  pacer_wait(p);
  check_eq(p.deadline_us, rearmed + 16666, "the next deadline one period later");
  check(now_us() >= rearmed + 16666 && now_us() < rearmed + 16666 + 1000,
        "and the next frame waits for it");
  return failures;
}

struct TvCase {
  const char* name;
  uint16_t control, lines_minus_one;
  int width, height, x, y;
  bool tv_out;
};
const TvCase tv_cases[] = {
    {"Off", 0x0000, 287, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, false},
    {"On288", 0x0100, 287, 360, 288, 7, 17, true},
    {"On240", 0x0100, 239, 360, 240, 7, 0, true},
    {"OnOther", 0x0100, 479, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, false},
};
const TvCase* tv_case(const char* name) {
  for (const TvCase& c : tv_cases) {
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

// The registers at their physical addresses in a sparse file of 3 GiB and
// 64 KiB, so that the probe's mapping at 0xC0000000 reads them.
int tv_root(const char* dir, const char* state) {
  const TvCase* c = tv_case(state);
  if (c == nullptr) return 2;
  char path[512];
  std::snprintf(path, sizeof path, "%s/proc", dir);
  mkdir(dir, 0700);
  mkdir(path, 0700);
  std::snprintf(path, sizeof path, "%s/proc/cpuinfo", dir);
  FILE* cpuinfo = std::fopen(path, "w");
  if (cpuinfo == nullptr) return 1;
  std::fputs("Processor\t: ARM920T rev 0 (v4l)\nHardware\t: GP2X\n", cpuinfo);
  std::fclose(cpuinfo);
  std::snprintf(path, sizeof path, "%s/dev", dir);
  mkdir(path, 0700);
  std::snprintf(path, sizeof path, "%s/dev/mem", dir);
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  const off_t base = static_cast<off_t>(0xC0000000u);
  const uint16_t control = c->control, lines = c->lines_minus_one;
  const bool ok = fd >= 0 && ftruncate(fd, base + 0x10000) == 0 &&
                  pwrite(fd, &control, 2, base + TV_CONTROL_REGISTER) == 2 &&
                  pwrite(fd, &lines, 2, base + TV_LINES_REGISTER) == 2;
  if (fd >= 0) close(fd);
  return ok ? 0 : 1;
}

int tv_probe(const char* state) {
  const TvCase* c = tv_case(state);
  if (c == nullptr) return 2;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  check_eq(SDL_Init(SDL_INIT_VIDEO), 0, "SDL_Init");
  static IntroState s;
  setup_display(s);
  check(s.display != nullptr && s.back_buffer != nullptr, "display");
  if (s.display == nullptr) return failures;
  check_eq(s.display->w, c->width, "display width");
  check_eq(s.display->h, c->height, "display height");
  check_eq(s.tv_x, c->x, "picture x");
  check_eq(s.tv_y, c->y, "picture y");
  check_eq(s.tv_out, c->tv_out, "TV output");
  SDL_Quit();
  return failures;
}

// Only the handheld screen's size, as on the handheld's framebuffer console.
int mode_requests = 0;
SDL_Surface* screen_size_only(int width, int height) {
  ++mode_requests;
  if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) return nullptr;
  return open_display(width, height);
}

int tv_fallback() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  check_eq(SDL_Init(SDL_INIT_VIDEO), 0, "SDL_Init");
  display_opener = screen_size_only;
  for (TvOutMode mode : {TvOutMode::On288, TvOutMode::On240}) {
    static IntroState s;
    mode_requests = 0;
    setup_display(s, mode);
    check_eq(mode_requests, 2, "video mode requests: the TV size, then the screen's");
    check(s.display != nullptr && s.display->w == SCREEN_WIDTH && s.display->h == SCREEN_HEIGHT,
          "the handheld screen's mode");
    check(!s.tv_out && s.tv_x == 0 && s.tv_y == 0, "the handheld screen's layout");
    check(s.back_buffer != nullptr, "back buffer");
    // The pad directions change nothing.
    s.clear_pixel = 0;
    adjust_tv_offset(s, TvDirection::Down);
    adjust_tv_offset(s, TvDirection::Right);
    check(s.tv_x == 0 && s.tv_y == 0 && !s.tv_out, "pad inert");
    SDL_FreeSurface(s.back_buffer);
  }
  display_opener = open_display;
  SDL_Quit();
  return failures;
}

#ifdef INTRO_HANDHELD
bool write_words(int fd, const uint32_t* words, size_t n) {
  return write(fd, words, n * sizeof *words) == static_cast<ssize_t>(n * sizeof *words);
}

struct ButtonEvent {
  int type;
  int button;
};

// Every joystick event now queued (each poll reads one more word).
int drain(ButtonEvent* got, int room) {
  SDL_Event e;
  int n = 0;
  while (SDL_PollEvent(&e)) {
    if (e.type != SDL_JOYBUTTONDOWN && e.type != SDL_JOYBUTTONUP) continue;
    if (n < room) got[n] = {e.type, e.jbutton.button};
    ++n;
  }
  return n;
}

int pad(const char* dir) {
  char words_path[512], fifo_path[512];
  std::snprintf(words_path, sizeof words_path, "%s/pad-words", dir);
  std::snprintf(fifo_path, sizeof fifo_path, "%s/pad-fifo", dir);
  const int D = SDL_JOYBUTTONDOWN, U = SDL_JOYBUTTONUP;

  // A file of words: one word per poll, each change one event. Volume up,
  // volume down and the stick press are bits 23, 22 and 27 (buttons 16, 17,
  // 18); bits 16..21 and the others above 15 give nothing.
  const uint32_t words[] = {0x001,    0x005,    0x004,    0x050,     0x200,      0x80200, 0x40000,
                            0x3f0000, 0x800000, 0xc00000, 0x8000000, 0xf0000000, 0};
  const ButtonEvent want[] = {{D, 0}, {D, 2}, {U, 0},  {U, 2},  {D, 4},  {D, 6},  {U, 4},  {U, 6},
                              {D, 9}, {U, 9}, {D, 16}, {D, 17}, {U, 16}, {U, 17}, {D, 18}, {U, 18}};
  const int want_n = sizeof want / sizeof want[0];
  int fd = open(words_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0 && write_words(fd, words, sizeof words / sizeof words[0]), "write the words");
  close(fd);
  SDL_GP2X_pad_device = words_path;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  check_eq(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0, "SDL_Init");
  check_eq(SDL_NumJoysticks(), 1, "joysticks");
  SDL_Joystick* j = SDL_JoystickOpen(0);
  check(j != nullptr, "joystick 0 opens");
  if (j == nullptr) return failures;
  check_eq(SDL_JoystickNumButtons(j), 19, "buttons");
  check_eq(SDL_JoystickNumAxes(j) + SDL_JoystickNumHats(j) + SDL_JoystickNumBalls(j), 0,
           "axes, hats, balls");
  ButtonEvent got[32];
  const int n = drain(got, 32);
  check_eq(n, want_n, "events from the file");
  for (int i = 0; i < n && i < want_n; ++i) {
    check_eq(got[i].type, want[i].type, "event type");
    check_eq(got[i].button, want[i].button, "event button");
  }
  check_eq(drain(got, 32), 0, "no events at the file's end");
  SDL_JoystickClose(j);

  // A FIFO: nothing waiting leaves the buttons as they are; a word in two
  // pieces is one word.
  unlink(fifo_path);
  check_eq(mkfifo(fifo_path, 0600), 0, "mkfifo");
  SDL_GP2X_pad_device = fifo_path;
  j = SDL_JoystickOpen(0);
  check(j != nullptr, "joystick 0 opens on a FIFO");
  int w = open(fifo_path, O_WRONLY | O_NONBLOCK);
  check(w >= 0, "FIFO writer");
  check_eq(drain(got, 32), 0, "no events from an empty FIFO");
  const uint32_t up = 0x001;
  check(write(w, &up, 2) == 2, "first half");
  check_eq(drain(got, 32), 0, "no event from half a word");
  check(write(w, reinterpret_cast<const char*>(&up) + 2, 2) == 2, "second half");
  check_eq(drain(got, 32), 1, "one event from the whole word");
  check(got[0].type == D && got[0].button == 0, "button 0 pressed");

  // Through the intro's event drain, with the TV output on: the pad
  // directions move the picture, button 9 ends the intro.
  static IntroState s;
  s.display = SDL_SetVideoMode(360, 288, 16, SDL_HWSURFACE);
  s.tv_out = true;
  s.tv_x = 7;
  s.tv_y = 17;
  s.tv_x_max = display_layout(TvOutMode::On288).x_max;
  s.tv_y_max = display_layout(TvOutMode::On288).y_max;
  struct {
    uint32_t word;
    int tv_x, tv_y;
    bool quit;
  } steps[] = {{0x000, 7, 17, false}, {0x001, 7, 16, false}, {0x000, 7, 16, false},
               {0x004, 6, 16, false}, {0x010, 6, 17, false}, {0x040, 7, 17, false},
               {0x240, 7, 17, true}};
  for (const auto& step : steps) {
    check(write_words(w, &step.word, 1), "word into the FIFO");
    s.quit_requested = false;
    handle_events(s);
    check_eq(s.tv_x, step.tv_x, "tv_x");
    check_eq(s.tv_y, step.tv_y, "tv_y");
    check_eq(s.quit_requested, step.quit, "quit requested");
  }
  close(w);
  SDL_JoystickClose(j);
  SDL_Quit();
  unlink(fifo_path);
  unlink(words_path);
  return failures;
}

// The whole intro with the pad read from `pad_path` and nothing to hand over to.
void run_intro_with_pad(IntroState& s, const char* pad_path) {
  SDL_GP2X_pad_device = pad_path;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  s.assets = &EMBEDDED_ASSETS;
  const HandOverTarget nowhere[] = {{nullptr, "/nonexistent/quorvan.gam"},
                                    {"/nonexistent", "gp2xmenu"}};
  const HandOverTargets none = {nowhere, 2};
  check_eq(run_intro(s, none), 0, "run_intro's result with no program to hand over to");
}

int held_quit(const char* dir) {
  char path[512];
  std::snprintf(path, sizeof path, "%s/pad-held", dir);
  const uint32_t held = 1u << BUTTON_QUIT;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0 && write_words(fd, &held, 1), "write the word");
  close(fd);
  static IntroState s;
  run_intro_with_pad(s, path);
  // One frame drawn: the band moved on by exactly one pixel.
  check_eq(s.scroller.scroll_x, -1, "scroller position after the intro");
  check_eq(s.scroller.text_pos, 0, "message position after the intro");
  unlink(path);
  return failures;
}

int no_pad(const char* dir) {
  char path[512];
  std::snprintf(path, sizeof path, "%s/no-such-pad", dir);
  static IntroState s;
  // Returns at all: the intro did not wait for a press that cannot come.
  run_intro_with_pad(s, path);
  check_eq(s.scroller.scroll_x, 0, "no frame drawn");
  check(s.joystick == nullptr && s.display == nullptr, "everything released");
  return failures;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "frames") == 0) return frames(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "codes") == 0) return codes(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "music") == 0) return music(argv[2], std::atoi(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "pacer") == 0) return pacer();
  if (argc == 2 && std::strcmp(argv[1], "memcpy") == 0) return copy();
  if (argc == 5 && std::strcmp(argv[1], "hand-over") == 0) {
    const HandOverTarget list[] = {{nullptr, argv[2]}, {argv[3], argv[4]}};
    return hand_over(HandOverTargets{list, 2});
  }
  if (argc == 2 && std::strcmp(argv[1], "tv-fallback") == 0) return tv_fallback();
  if (argc == 4 && std::strcmp(argv[1], "tv-root") == 0) return tv_root(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "tv-probe") == 0) return tv_probe(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "hand-over-built-in") == 0)
    return hand_over(HAND_OVER_TARGETS);
#ifdef INTRO_HANDHELD
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "work-oss") == 0) {
    return work_oss(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                    argc == 6 && std::strcmp(argv[5], "clock") == 0);
  }
  if (argc == 4 && std::strcmp(argv[1], "voices") == 0) return voices(argv[2], std::atoi(argv[3]));
#endif
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "work") == 0) {
    const char* option = argc == 5 ? argv[4] : "";
    if (*option != '\0' && std::strcmp(option, "silent") != 0 && std::strcmp(option, "tv") != 0)
      return std::fprintf(stderr, "FAIL: unknown work option %s\n", option), 2;
    const TvOutMode mode = std::strcmp(option, "tv") == 0 ? TvOutMode::On288 : TvOutMode::Off;
    return work(argv[2], std::atoi(argv[3]), *option == '\0', mode);
  }
#ifdef INTRO_HANDHELD
  if (argc == 3 && std::strcmp(argv[1], "pad") == 0) return pad(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "held-quit") == 0) return held_quit(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "no-pad") == 0) return no_pad(argv[2]);
#endif
  std::fprintf(stderr, "usage: see the comment at the top of handheld_checks.cpp\n");
  return 2;
}
