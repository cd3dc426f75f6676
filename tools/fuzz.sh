#!/usr/bin/env bash
# A longer fuzzing campaign on the maker's tools' harnesses (tests/fuzz/):
#   tools/fuzz.sh [MINUTES] [HARNESS...]
# builds them into build-fuzz/ (or FUZZ_BUILD) (clang, libFuzzer, ASan and UBSan) and fuzzes
# for MINUTES in all (10 by default), niced, with at most FUZZ_JOBS harnesses
# at once (4 by default); with more harnesses than that, each of the
# FUZZ_JOBS lanes runs its share one after the other. What each found is in
# build-fuzz/campaign/NAME/: corpus/ (the inputs that reached new code) and
# artifacts/ (crashes, leaks, timeouts and out-of-memory inputs, kept going
# past); log.txt has libFuzzer's figures. Replay one input with
#   build-fuzz/fuzz/fuzz_NAME FILE
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
[[ $minutes =~ ^[0-9]+$ && $minutes -gt 0 ]] || { echo "usage: $0 [MINUTES] [HARNESS...]" >&2; exit 2; }
shift $(($# > 0 ? 1 : 0))
jobs=${FUZZ_JOBS:-4}
build=${FUZZ_BUILD:-build-fuzz}  # another folder keeps a campaign apart from the leg's build

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DINTRO_BUILD_TESTS=OFF \
  -DINTRO_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzzers >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  # The slowest first, so that they get a lane of their own.
  for h in media_tool rewrite font capture_writers module background picture message media_options; do
    harnesses+=("$h")
  done
  for f in "$build"/fuzz/fuzz_*; do
    h=${f##*/fuzz_}
    [[ " ${harnesses[*]} " == *" $h "* ]] || harnesses+=("$h")
  done
fi
for h in "${harnesses[@]}"; do
  [ -x "$build/fuzz/fuzz_$h" ] || { echo "$0: no harness $h ($build/fuzz/fuzz_$h)" >&2; exit 2; }
done
lanes=$((${#harnesses[@]} < jobs ? ${#harnesses[@]} : jobs))

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fuzz_one() {  # NAME SECONDS
  local name=$1 seconds=$2 dir="$build/campaign/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$build/fuzz-seeds/$name"
  # Fork mode keeps going past a crash, so one fault does not end the lane.
  # The temporary folders of inputs that ended a run go with tmp/.
  rm -rf "$dir/tmp"
  mkdir -p "$dir/tmp"
  TMPDIR="$PWD/$dir/tmp" nice -n 19 "$build/fuzz/fuzz_$name" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=300 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "tests/fuzz/corpus/$name" "$build/fuzz-seeds/$name" \
    >"$dir/log.txt" 2>&1 || true
  rm -rf "$dir/tmp"
}
pids=()
for ((lane = 0; lane < lanes; ++lane)); do
  mine=()
  for ((i = lane; i < ${#harnesses[@]}; i += lanes)); do mine+=("${harnesses[i]}"); done
  share=$((minutes * 60 / ${#mine[@]}))
  (for h in "${mine[@]}"; do fuzz_one "$h" "$share"; done) &
  pids+=($!)
done
echo "Fuzzing ${harnesses[*]} for $minutes minutes in $lanes lanes ($build/campaign/)"
for pid in "${pids[@]}"; do wait "$pid"; done

found=0
for h in "${harnesses[@]}"; do
  dir="$build/campaign/$h"
  runs=$(grep -o '^#[0-9]*' "$dir/log.txt" | tail -1 | tr -d '#')
  # slow-unit-* files are only the slowest inputs seen (over 10 s), not failures.
  inputs=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
    wc -l)
  slow=$(find "$dir/artifacts" -type f -name 'slow-unit-*' | wc -l)
  found=$((found + inputs))
  echo "$h: $runs inputs run, $(find "$dir/corpus" -type f | wc -l) in its corpus, $inputs failing and $slow slow" \
    "saved in $dir/artifacts/"
done
[ "$found" -eq 0 ]
