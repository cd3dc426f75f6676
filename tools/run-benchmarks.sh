#!/usr/bin/env bash
# Builds the intro and its benchmarks in Release, measures a frame's cost
# against a bare run of the same library calls, the start-up phases, the
# music mixing, the pacing and the peak memory of real runs of the intro,
# and writes docs/performance.md from those runs and nothing else.
#   tools/run-benchmarks.sh
# BENCH_BUILD_DIR (default build-bench) and BENCH_FRAMES (frames per real
# run, default 600) change where it builds and how long the runs are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD_DIR:-build-bench}
frames=${BENCH_FRAMES:-600}
command_line="tools/run-benchmarks.sh"
[ -n "${BENCH_BUILD_DIR:-}${BENCH_FRAMES:-}" ] &&
  command_line="BENCH_BUILD_DIR=$build BENCH_FRAMES=$frames $command_line"

tools/install-deps.sh bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DINTRO_PLATFORM=desktop \
  -DINTRO_BUILD_BENCHMARKS=ON -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target intro frame_bench phase_counts frame_stamps pacing_stats

out=$root/$build/bench-results
bench/measure.sh "$root/$build" "$out" "$frames"
bench/write-report.sh "$build" "$out" docs/performance.md "$command_line"
