#!/usr/bin/env bash
# Line coverage of the maker's tools reached by the fuzz harnesses' corpora:
#   tools/fuzz-coverage.sh [CAMPAIGN_BUILD...]
# builds the harnesses with clang's source-based coverage into
# build-fuzz-cov/ (no sanitizers), replays each harness on its committed
# seeds, the seeds made from Debian's files and the corpus a campaign of
# tools/fuzz.sh found (CAMPAIGN_BUILD/campaign/NAME/corpus/ of each build
# named, build-fuzz by default), and prints the lines of each source of makers/ and of the font
# strip reached. The lines never reached are listed in
# build-fuzz-cov/missed/, one file a source.
set -euo pipefail
cd "$(dirname "$0")/.."

campaigns=("$@")
[ ${#campaigns[@]} -gt 0 ] || campaigns=(build-fuzz)
build="build-fuzz-cov"
jobs=${FUZZ_JOBS:-4}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DINTRO_FUZZ_COVERAGE=ON \
  -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzzers >/dev/null

profiles=$PWD/$build/profiles
rm -rf "$profiles" "$build/missed" "$build/tmp"
mkdir -p "$profiles" "$build/missed" "$build/tmp"
export TMPDIR=$PWD/$build/tmp
objects=()
for fuzzer in "$build"/fuzz/fuzz_*; do
  name=${fuzzer##*/fuzz_}
  objects+=(-object "$fuzzer")
  dirs=("tests/fuzz/corpus/$name")
  for d in "$build/fuzz-seeds/$name" "${campaigns[@]/%//campaign/$name/corpus}"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  # One process an input: an input that still fails a check ends only its
  # own run (and adds nothing), not the others'. %4m merges the profiles as
  # they are written.
  find "${dirs[@]}" -type f -print0 |
    LLVM_PROFILE_FILE="$profiles/$name-%4m.profraw" xargs -0 -r -P "$jobs" -n 1 \
      timeout 600 nice "$fuzzer" -runs=0 >/dev/null 2>&1 || true
  echo "$name: $(find "${dirs[@]}" -type f | wc -l) inputs replayed" >&2
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$build/fuzz.profdata"
sources=(makers/intro-media/*.cpp makers/intro-capture/*.cpp assets/generators/common/font_strip.cpp)
cov=(-instr-profile "$build/fuzz.profdata" "${objects[@]:1}")
llvm-cov-14 report "${cov[@]}" "${sources[@]}"
for s in "${sources[@]}"; do
  llvm-cov-14 show "${cov[@]}" "$s" 2>/dev/null |
    awk -F'|' '$2 ~ /^ *0$/ { sub(/^ */, "", $1); print $1 ": " $3 }' >"$build/missed/${s//\//_}.txt"
done
rm -rf "$build/tmp"
