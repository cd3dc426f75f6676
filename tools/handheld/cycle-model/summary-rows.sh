#!/usr/bin/env bash
# The handheld's rows of docs/performance.md's summary, from the figures that
# tools/count-handheld-cycles.sh keeps in the doc's cycles section (its line
# "<!-- handheld-summary ... -->"); without them, rows that say how to get them.
#   summary-rows.sh DOC
set -euo pipefail
line=$(grep -m1 '^<!-- handheld-summary ' "$1" 2>/dev/null || true)
get() { echo "$line" | sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
if [ -z "$line" ]; then
  echo "| Worst frame with music on the handheld (ARM920T cycle model) | not measured: tools/count-handheld-cycles.sh | 85 % of 3,333,333 cycles | – |"
  exit 0
fi
met() { awk -v v="$1" -v m="$2" 'BEGIN { print (v <= m) ? "yes" : "no" }'; }
echo "| Worst frame with music on the handheld (ARM920T cycle model, calibrated setting, one pass of the song, the sound as the device asks) | $(get worst) % of 3,333,333 cycles, at $(get worst_at) | 85 % | $(met "$(get worst)" 85) |"
echo "| The same, median and 99th percentile of the frames | $(get median) %, $(get p99) % | – | – |"
echo "| The same, frames over 100 % (late, seen by the player) | $(get over_budget) | 0 | $(met "$(get over_budget)" 0) |"
echo "| Start-up on the handheld (cycle model, calibrated setting, at 200 MHz) | $(get startup_ms) ms | none set | – |"
