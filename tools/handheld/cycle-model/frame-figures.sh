#!/usr/bin/env bash
# The figures of a frame from a cycle-model report of `handheld_checks work
# DIR FRAMES` (with music): one line a configuration,
#   CONFIG draw PRESENT mix TOTAL share STARTUP_MS insns_video INSNS insns_mix INSNS
# i.e. "name draw=C present=C mix=C total=C share=P startup_ms=M
# video_insns=N mix_insns=N". Drawing and presenting are the marked phases'
# cycles over FRAMES; the raw disk writer mixes a whole buffer on every
# update, so mixing is costed per byte mixed and scaled to one frame's audio
# (22,100 Hz / 60, 16-bit stereo), as the instruction count does; start-up
# is everything before the first frame, at 200 MHz.
#   frame-figures.sh REPORT FRAMES MUSIC_BYTES
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 REPORT FRAMES MUSIC_BYTES" >&2; exit 2; }
awk -v frames="$2" -v bytes="$3" '
  $1 == "phase" { cycles[$2, $3] = $7; insns[$2, $3] = $5; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
  END {
    if (n == 0 || frames <= 0 || bytes <= 0) exit 1
    per_frame_bytes = 22100 / 60 * 4
    for (i = 0; i < n; i++) {
      c = order[i]
      draw = cycles[c, "draw"] / frames
      present = cycles[c, "present"] / frames
      mix = cycles[c, "mix"] / bytes * per_frame_bytes
      total = draw + present + mix
      printf "%s draw=%.0f present=%.0f mix=%.0f total=%.0f share=%.1f startup_ms=%.0f video_insns=%.0f mix_insns=%.0f\n",
        c, draw, present, mix, total, 100 * total / 3333333, cycles[c, "startup"] / 200000,
        (insns[c, "draw"] + insns[c, "present"]) / frames, insns[c, "mix"] / bytes * per_frame_bytes
    }
  }' "$1"
