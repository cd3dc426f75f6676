#!/usr/bin/env bash
# Counts the ARM instructions of one frame with music in the handheld's
# static build, under qemu's ARMv4T model with one instruction per
# translation block and every block's execution logged (-singlestep
# -d exec,nochain): each "Trace" line is one instruction executed. Writes the
# figures into the handheld section of docs/performance.md.
#
# A frame is draw_frame and show_back_buffer, counted as the difference of two
# runs with different frame counts (the start-up cancels out). The music is
# counted per byte that the raw disk writer mixed, and scaled to one frame's
# audio (22,100 Hz / 60, 16-bit stereo), as the x86 benchmark does: the disk
# writer mixes a whole buffer on every update, where the handheld's OSS
# driver mixes what the device has room for.
#   needs tools/tests/handheld.sh to have built build-gp2x/checks
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
program="$out/checks/tests/handheld/handheld_checks"
[ -x "$program" ] || { echo "run tools/tests/handheld.sh first" >&2; exit 1; }
work=$(mktemp -d "$out/count.XXXXXX")
trap 'rm -rf "$work"' EXIT

count() {
  rm -f "$work/music.raw"
  SDL_VIDEODRIVER=dummy qemu-arm-static -cpu ti925t -singlestep -d exec,nochain "$program" work "$work" "$@" \
    2>&1 >/dev/null | grep -c '^Trace'
}
few=4 many=12
silent_few=$(count $few silent)
silent_many=$(count $many silent)
music_many=$(count $many)
music_bytes=$(stat -c %s "$work/music.raw")

video=$(( (silent_many - silent_few) / (many - few) ))
per_byte=$(awk -v i=$((music_many - silent_many)) -v b="$music_bytes" 'BEGIN { printf "%.2f", i / b }')
music=$(awk -v p="$per_byte" 'BEGIN { printf "%.0f", p * 22100 / 60 * 4 }')
total=$(( video + music ))
share=$(awk -v t=$total 'BEGIN { printf "%.1f", 100 * t / 3333333 }')
group() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)

block="<!-- handheld-count -->
## On ARM: the handheld's static build

Written by \`tools/count-handheld-instructions.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC, from commit $commit:
ARM instructions executed by \`build-gp2x/checks/tests/handheld/handheld_checks work\`
under \`qemu-arm-static -cpu ti925t\` (ARMv4T), one instruction per
translation block, every execution logged.

| Work per frame | ARM instructions |
|---|---|
| drawing and presenting (\`draw_frame\`, \`show_back_buffer\`; runs of $few and $many frames) | $(group "$video") |
| music ($per_byte instructions a mixed byte: $(group "$music_bytes") bytes in $many updates, scaled to 1,473 bytes a frame) | $(group "$music") |
| **total** | **$(group "$total")** = **$share %** of the handheld's 3,333,333 cycles |

Beside the x86 stand-in above, this counts the handheld's own instructions,
compiled as they run there (no SIMD, soft float, SDL's generic C blitters).
The ARM920T runs one instruction a cycle at best; cache misses on the
full-screen copies and multi-cycle loads and multiplies come on top, so the
share is a lower bound of the real load: the cycle model's figures below
(\`tools/count-handheld-cycles.sh\`) give the load itself.
<!-- /handheld-count -->"

doc=docs/performance.md
if grep -q '^<!-- handheld-count -->$' "$doc"; then
  awk -v block="$block" '
    /^<!-- handheld-count -->$/ { print block; skip = 1; next }
    /^<!-- \/handheld-count -->$/ { skip = 0; next }
    !skip' "$doc" >"$doc.new"
  mv "$doc.new" "$doc"
else
  printf '\n%s\n' "$block" >>"$doc"
fi
echo "frame with music: $total ARM instructions, $share % of 3.33 M cycles"
