#!/usr/bin/env bash
# Runs the intro and its benchmarks, already built in Release in BUILD, and
# keeps every raw output in OUT: real runs for pacing and memory, callgrind
# instruction counts, Google Benchmark timings.
#   bench/measure.sh BUILD OUT FRAMES
set -euo pipefail
build=$1 out=$2 frames=$3
pacing_runs=3
# shellcheck source=bench/figures.sh
source "$(dirname "$0")/figures.sh"
rm -rf "$out"
mkdir -p "$out"
intro=$build/intro
shim=$build/bench/libframe_stamps.so
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

steal_ticks() { awk '/^cpu /{print $9}' /proc/stat; }

# --- Real runs of the intro: pacing, memory -------------------------------
# Each run starts in an empty folder: the hand-over finds no game there, so
# the intro ends by itself once the shim has pressed button 9.
echo "Real runs of $intro, $frames frames each"
for i in $(seq 1 "$pacing_runs"); do
  dir=$out/run-$i
  mkdir -p "$dir"
  s0=$(steal_ticks)
  (cd "$dir" && /usr/bin/time -v -o "$dir/time.txt" env LD_PRELOAD="$shim" \
    INTRO_BENCH_STAMPS="$dir/stamps.txt" INTRO_BENCH_FRAMES="$frames" "$intro" >"$dir/log.txt" 2>&1)
  s1=$(steal_ticks)
  "$build/bench/pacing_stats" "$dir/stamps.txt" >"$dir/stats.txt"
  echo "steal_ms=$(( (s1 - s0) * 1000 / $(getconf CLK_TCK) ))" >>"$dir/stats.txt"
  awk -F': ' '/Maximum resident/{print "max_rss_kb=" $2} /Involuntary context/{print "involuntary_switches=" $2}' \
    "$dir/time.txt" >>"$dir/stats.txt"
done
echo "Heap profile of a real run (massif)"
mkdir -p "$out/massif"
(cd "$out/massif" && LD_PRELOAD="$shim" INTRO_BENCH_STAMPS="$out/massif/stamps.txt" INTRO_BENCH_FRAMES="$frames" \
  valgrind --tool=massif --massif-out-file="$out/massif/massif.out" "$intro" >log.txt 2>&1)
ms_print "$out/massif/massif.out" >"$out/massif/ms_print.txt"

# The silent driver's fixed chunk, as seen in the first real run, sets how
# many updates hold as much audio as the frames below.
chunk=$(( $(val mixed_bytes "$out/run-1/stats.txt") / $(val mix_calls "$out/run-1/stats.txt") ))

# --- Instruction counts (callgrind) ----------------------------------------
audio_frames=600
silent_updates=$(awk -v f=$audio_frames -v c="$chunk" 'BEGIN { printf "%d", f * 22100 / 60 * 4 / c + 0.5 }')
echo "Instruction counts of the phases and frames (callgrind)"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='cg_*' \
  --callgrind-out-file="$out/phases.callgrind" "$build/bench/phase_counts" $audio_frames "$silent_updates" \
  >"$out/phase_counts.txt" 2>"$out/phases.callgrind.log"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='cg_frame_*' \
  --callgrind-out-file="$out/frame.callgrind" "$build/bench/phase_counts" 0 0 \
  >/dev/null 2>"$out/frame.callgrind.log"
mkdir -p "$out/startup"
(cd "$out/startup" && LD_PRELOAD="$shim" INTRO_BENCH_FRAMES=30 valgrind --tool=callgrind --collect-atstart=no \
  --toggle-collect='start_up(IntroState&)' --callgrind-out-file="$out/startup.callgrind" "$intro" \
  >log.txt 2>&1)
callgrind_annotate --threshold=95 "$out/frame.callgrind" >"$out/frame.profile.txt" 2>/dev/null
callgrind_annotate --inclusive=yes --threshold=100 "$out/startup.callgrind" >"$out/startup.profile.txt" 2>/dev/null

# --- Timings (Google Benchmark) ---------------------------------------------
echo "Timings (Google Benchmark)"
"$build/bench/frame_bench" --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true \
  --benchmark_filter='^(frame_(draw|show)/|frame_whole/(program|bare)|startup/|music/)' \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$out/timings.csv" 2>"$out/timings.log"
# Its own run: the CSV report wants the same counters in every benchmark.
"$build/bench/frame_bench" --benchmark_repetitions=20 --benchmark_filter='^frame_whole/paired' \
  --benchmark_format=csv >"$out/paired.csv" 2>>"$out/timings.log"
# The desktop preview's scaled copy and the frame, in turn in one loop.
"$build/bench/frame_bench" --benchmark_repetitions=20 --benchmark_filter='^frame_scaled/paired' \
  --benchmark_format=csv >"$out/scaled.csv" 2>>"$out/timings.log"

# What the report needs to know of these runs.
printf "frames=%s\npacing_runs=%s\naudio_frames=%s\nchunk=%s\n" "$frames" "$pacing_runs" "$audio_frames" "$chunk" >"$out/runs.txt"
