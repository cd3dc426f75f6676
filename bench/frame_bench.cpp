// Timings of one frame (the program's drawing and presenting next to a bare
// replay of the same library calls), of the start-up phases and of a video
// frame's share of the music mixing. Everything runs in one process on SDL's
// dummy video driver and the module player's silent driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/intro.h"
#include "assets/pictures.h"
#include "bench_support.h"
#include "display/display.h"
#include "display/scale.h"
#include "fx/dim.h"
#include "music/music.h"

namespace {

IntroState state{};
std::vector<ScrollerState> sample;
BareFrames bare;

// Each run goes through the sampled frames in order, the same ones both ways.
void frame_draw_program(benchmark::State& run) {
  long f = 0;
  for (auto _ : run) {
    state.scroller = sample[f++ % sample.size()];
    draw_frame(state);
    benchmark::ClobberMemory();
  }
}

void frame_draw_bare(benchmark::State& run) {
  long f = 0;
  for (auto _ : run) {
    bare_draw(state, bare.frame(f++), bare.strips_per_frame);
    benchmark::ClobberMemory();
  }
}

void frame_show_program(benchmark::State& run) {
  for (auto _ : run) {
    show_back_buffer(state);
    benchmark::ClobberMemory();
  }
}

void frame_show_bare(benchmark::State& run) {
  for (auto _ : run) {
    bare_show(state);
    benchmark::ClobberMemory();
  }
}

void frame_whole_program(benchmark::State& run) {
  long f = 0;
  for (auto _ : run) {
    state.scroller = sample[f++ % sample.size()];
    draw_frame(state);
    show_back_buffer(state);
    benchmark::ClobberMemory();
  }
}

void frame_whole_bare(benchmark::State& run) {
  long f = 0;
  for (auto _ : run) {
    bare_draw(state, bare.frame(f++), bare.strips_per_frame);
    bare_show(state);
    benchmark::ClobberMemory();
  }
}

// Program and bare frames in turn, each timed on its own: whatever else the
// machine does falls on both alike, which separate runs cannot promise.
void frame_whole_paired(benchmark::State& run) {
  using Clock = std::chrono::steady_clock;
  std::chrono::nanoseconds program{0}, bare_time{0};
  long f = 0;
  for (auto _ : run) {
    const long k = f++ % static_cast<long>(sample.size());
    const Clock::time_point t0 = Clock::now();
    state.scroller = sample[k];
    draw_frame(state);
    show_back_buffer(state);
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    bare_draw(state, bare.frame(k), bare.strips_per_frame);
    bare_show(state);
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    program += t1 - t0;
    bare_time += t2 - t1;
  }
  const double frames = static_cast<double>(run.iterations());
  run.counters["program_ns"] = static_cast<double>(program.count()) / frames;
  run.counters["bare_ns"] = static_cast<double>(bare_time.count()) / frames;
  run.counters["ratio"] =
      static_cast<double>(program.count()) / static_cast<double>(bare_time.count());
}

// The desktop preview's enlarged window: the whole frame, then the scaled
// copy of the display into a window k times as large, in turn in one loop,
// each timed on its own. The copy is what presenting adds at k above 1.
void frame_scaled_paired(benchmark::State& run) {
  using Clock = std::chrono::steady_clock;
  const int k = static_cast<int>(run.range(0));
  const SDL_PixelFormat* f = state.display->format;
  SDL_Surface* window =
      SDL_CreateRGBSurface(SDL_SWSURFACE, state.display->w * k, state.display->h * k, 16, f->Rmask,
                           f->Gmask, f->Bmask, 0);
  const SDL_Rect whole = {0, 0, static_cast<Uint16>(state.display->w),
                          static_cast<Uint16>(state.display->h)};
  std::chrono::nanoseconds frame{0}, scaled{0};
  long n = 0;
  for (auto _ : run) {
    const Clock::time_point t0 = Clock::now();
    state.scroller = sample[n++ % static_cast<long>(sample.size())];
    draw_frame(state);
    show_back_buffer(state);
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    scale_rect(state.display, window, whole, k);
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    frame += t1 - t0;
    scaled += t2 - t1;
  }
  SDL_FreeSurface(window);
  const double frames = static_cast<double>(run.iterations());
  run.counters["frame_ns"] = static_cast<double>(frame.count()) / frames;
  run.counters["scale_ns"] = static_cast<double>(scaled.count()) / frames;
  run.counters["ratio"] = static_cast<double>(scaled.count()) / static_cast<double>(frame.count());
}

// Decoding both embedded pictures and converting them (the background twice).
void startup_decode_convert(benchmark::State& run) {
  IntroState scratch = state;
  for (auto _ : run) {
    prepare_background(scratch);
    prepare_font(scratch);
    run.PauseTiming();
    SDL_FreeSurface(scratch.background);
    SDL_FreeSurface(scratch.dimmed_background);
    SDL_FreeSurface(scratch.font);
    run.ResumeTiming();
  }
}

// The dimming pass over a fresh copy of the bright picture each time.
void startup_dim(benchmark::State& run) {
  SDL_Surface* copy = SDL_DisplayFormat(state.background);
  for (auto _ : run) {
    run.PauseTiming();
    SDL_BlitSurface(state.background, nullptr, copy, nullptr);
    run.ResumeTiming();
    dim_surface(copy);
  }
  SDL_FreeSurface(copy);
}

// Loading the embedded module through the intro's reader.
void startup_module_load(benchmark::State& run) {
  for (auto _ : run) {
    load_embedded_module(state);
    run.PauseTiming();
    if (state.module == nullptr) run.SkipWithError("the module did not load");
    free_module(state);
    run.ResumeTiming();
  }
}

// At the song's end the player stays there: load it afresh, off the clock.
void restart_song(benchmark::State& run) {
  run.PauseTiming();
  free_module(state);
  load_embedded_module(state);
  start_music(state);
  run.ResumeTiming();
}

// A video frame's worth of mixing (22100 / 60 sample frames), from the song's start.
void music_mix_video_frame(benchmark::State& run) {
  load_embedded_module(state);
  start_music(state);
  std::vector<SBYTE> buffer(4096);
  long f = 0;
  for (auto _ : run) {
    VC_WriteBytes(buffer.data(), audio_bytes_of_frame(f++));
    if (!Player_Active()) restart_song(run);
  }
  free_module(state);
}

// One update of the silent driver, which mixes a fixed chunk each time.
void music_update_silent_driver(benchmark::State& run) {
  load_embedded_module(state);
  start_music(state);
  for (auto _ : run) {
    update_music();
    if (!Player_Active()) restart_song(run);
  }
  free_module(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!open_display(state) || !prepare_state(state)) {
    std::fprintf(stderr, "frame_bench: no dummy display or pictures: %s\n", SDL_GetError());
    return 1;
  }
  sample = sample_message_pass();
  bare = record_bare_frames(state, sample);
  if (!bare_matches_program(state, sample, bare)) {
    std::fprintf(stderr, "frame_bench: the bare replay does not draw the program's frames\n");
    return 1;
  }
  if (!init_silent_mixer(state)) {
    std::fprintf(stderr, "frame_bench: the mixer did not start\n");
    return 1;
  }
  // Whole turns of the sample, so that both ways draw exactly the same frames.
  const long turns = static_cast<long>(sample.size()) * 2;
  benchmark::RegisterBenchmark("frame_draw/program", frame_draw_program)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_draw/bare", frame_draw_bare)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_show/program", frame_show_program)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_show/bare", frame_show_bare)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_whole/program", frame_whole_program)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_whole/bare", frame_whole_bare)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_whole/paired", frame_whole_paired)->Iterations(turns);
  benchmark::RegisterBenchmark("frame_scaled/paired", frame_scaled_paired)
      ->DenseRange(2, 4)
      ->Iterations(turns);
  benchmark::RegisterBenchmark("startup/decode_convert", startup_decode_convert);
  benchmark::RegisterBenchmark("startup/dim", startup_dim);
  benchmark::RegisterBenchmark("startup/module_load", startup_module_load);
  benchmark::RegisterBenchmark("music/mix_video_frame", music_mix_video_frame);
  benchmark::RegisterBenchmark("music/update_silent_driver", music_update_silent_driver);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shut_down_music(state);
  close_display(state);
  return 0;
}
