#!/usr/bin/env bash
# Runs the desktop, sanitizer and ARM suites and the handheld's ARMv4T checks
# (as tools/run-tests.sh builds them) REPEATS times each (default 20), stopping at the first failure, while
# one busy loop per core keeps every core occupied. A suite that passes here
# does not flake.
#   tools/tests/under-load.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/../.."
repeats=${1:-20}
jobs=$(nproc)

for build in build-tests build-sanitize build-arm build-gp2x/checks; do
  [ -f "$build/CTestTestfile.cmake" ] || { echo "$build is not built: run tools/run-tests.sh first" >&2; exit 1; }
done

load=()
stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true; }
trap stop_load EXIT
for _ in $(seq "$jobs"); do
  yes >/dev/null &
  load+=($!)
done

# The sanitizer suite runs with the settings of tools/tests/sanitizers.sh.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for build in build-tests build-sanitize build-arm build-gp2x/checks; do
  echo "== $build: $repeats runs with $jobs cores busy"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-fail:"$repeats"
done
