#!/usr/bin/env bash
# One harness's test in the sanitizer leg.
#   run_fuzzer.sh replay FUZZER CORPUS SEEDS WORK          every seed once
#   run_fuzzer.sh run FUZZER CORPUS SEEDS WORK SECONDS     fuzzing from the seeds
# CORPUS holds the committed seeds, SEEDS those made from Debian's files at
# build time (a folder that may be missing).
# A crash, a leak, an input slower than five minutes or one that takes more
# than 2 GB fails the test, with the input saved in WORK/artifacts/.
# Inputs found while fuzzing go to WORK/found/; the committed seeds stay.
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: $0 replay|run FUZZER CORPUS SEEDS WORK [SECONDS]" >&2; exit 2; }
mode=$1 fuzzer=$2 corpus=$3 seeds=$4 work=$5 seconds=${6:-20}
mkdir -p "$work/artifacts" "$corpus" "$seeds"
# Leaks count here (the leg's other runs leave them to valgrind); a report
# ends the run at once.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The time limit is generous: the harnesses run the tools' own limits (a song
# followed for twenty minutes, a font's fitting search of 100,000 tries),
# and a slow, busy machine must never fail them.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=300 -artifact_prefix="$work/artifacts/"
  -print_final_stats=1)
# The harnesses' and the tools' own temporary folders go here: an input that
# ends a run leaves its folder behind, and the run removes them all.
export TMPDIR="$work/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
status=0
case $mode in
  replay) "$fuzzer" "${limits[@]}" -runs=0 "$corpus" "$seeds" || status=$? ;;
  run)
    rm -rf "$work/found"
    mkdir -p "$work/found"
    # A fixed seed: the same mutations on every run of the leg.
    "$fuzzer" "${limits[@]}" -seed=1 -max_total_time="$seconds" "$work/found" "$corpus" "$seeds" || status=$? ;;
  *) echo "$0: no mode $mode" >&2; exit 2 ;;
esac
rm -rf "$TMPDIR"
if [ "$status" -ne 0 ]; then
  echo "$(basename "$fuzzer") failed (status $status); the input is saved in $work/artifacts/:" >&2
  ls -l "$work/artifacts/" >&2
fi
exit "$status"
