#!/usr/bin/env bash
# The per-frame figures of a cycle-model report (the model's "frame" lines):
# one line a configuration,
#   CONFIG frames=N median=P p99=P max=P over_mark=N over_budget=N worst=F worst_mix=P
# shares P in % of a frame's 3,333,333 cycles (nearest-rank percentiles), the
# frames over MARK % and over 100 % (late: the player sees them), and the
# worst frame's number in the song (FROM + its place in the run) and the
# share of that frame that went to mixing.
#   worst-frames.sh REPORT FROM MARK
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 REPORT FROM MARK" >&2; exit 2; }
report=$1 from=$2 mark=$3
configs=$(awk '$1 == "frame" && !seen[$2]++ { print $2 }' "$report")
[ -n "$configs" ] || { echo "no frames in $report" >&2; exit 1; }
for c in $configs; do
  # share, frame, mixing's share; sorted by share (the earliest frame first among equals)
  awk -v c="$c" '$1 == "frame" && $2 == c { printf "%.4f %d %.4f\n", 100 * $5 / 3333333, $3, 100 * $7 / 3333333 }' "$report" |
    sort -k1,1n -k2,2nr |
    awk -v c="$c" -v from="$from" -v mark="$mark" '
      { share[NR] = $1; frame[NR] = $2; mix[NR] = $3; if ($1 > mark) over_mark++; if ($1 > 100) over_budget++ }
      function rank(p,   k) { k = int(p * NR / 100 + 0.999999); return share[k < 1 ? 1 : k] }
      END {
        printf "%s frames=%d median=%.1f p99=%.1f max=%.1f over_mark=%d over_budget=%d worst=%d worst_mix=%.1f\n",
          c, NR, rank(50), rank(99), share[NR], over_mark, over_budget, from + frame[NR], mix[NR]
      }'
done
