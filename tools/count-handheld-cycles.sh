#!/usr/bin/env bash
# Cycles of one frame with music on the handheld's ARM920T, from the cycle
# model (tools/handheld/cycle-model) loaded into Debian's qemu-arm running
# build-gp2x/checks/tests/handheld/handheld_checks work over 600 frames: by
# part, at the optimistic and the pessimistic memory setting and with both
# cache replacements, with the start-up, the instructions beside and the
# functions the cycles go to. Writes the figures into the handheld section of
# docs/performance.md (tools/count-handheld-instructions.sh writes the one
# before it).
#   needs tools/tests/handheld.sh to have built build-gp2x/checks
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
program="$out/checks/tests/handheld/handheld_checks"
[ -x "$program" ] || { echo "run tools/tests/handheld.sh first" >&2; exit 1; }
models=$(tools/handheld/cycle-model/build.sh "$out")
frames=600
work=$(mktemp -d "$out/cycles.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"

# The same environment as the handheld leg's mark (tests/handheld/cycle_model/check.sh).
env -i SDL_VIDEODRIVER=dummy qemu-arm -cpu ti925t -plugin "$models/libarm920t.so,out=$work/report,functions=6" \
  "$program" work "$work/run" "$frames" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
bytes=$(stat -c %s "$work/run/music.raw")
tools/handheld/cycle-model/frame-figures.sh "$work/report" "$frames" "$bytes" >"$work/figures"
group() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }
value() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
rows=""
while read -r line; do
  config=${line%% *}
  v() { echo "$line" | value "$1"; }
  rows+="| ${config%/*} | ${config#*/} | $(group "$(v draw)") | $(group "$(v present)") | $(group "$(v mix)") | **$(group "$(v total)")** | **$(v share) %** | $(v startup_ms) ms |
"
done <"$work/figures"
first=$(head -1 "$work/figures")
video_insns=$(echo "$first" | value video_insns)
mix_insns=$(echo "$first" | value mix_insns)
unaligned=$(awk '$1 == "unaligned" { print $2 }' "$work/report")
# Where the cycles go at the pessimistic setting (round-robin), per frame.
functions=$(awk -v frames="$frames" -v bytes="$bytes" '
  $1 == "function" && $2 == "pessimistic/round-robin" && ($3 == "draw" || $3 == "present" || $3 == "mix") {
    scale = $3 == "mix" ? 22100 / 60 * 4 / bytes : 1 / frames
    printf "| %s | `%s` | %.0f | %.0f | %.2f |\n", $3, $4, $6 * scale, $8 * scale, $6 / $8
  }' "$work/report" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\) |/\1,\2 |/' -e 'ta')
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)

block="<!-- handheld-cycles -->
### Cycles on the handheld's ARM920T

Written by \`tools/count-handheld-cycles.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC, from commit $commit:
the ARM920T cycle model (\`tools/handheld/cycle-model/arm920t.c\`, a QEMU plugin)
in Debian's \`qemu-arm -cpu ti925t\`, running \`handheld_checks work\` for $frames
frames with music. Drawing and presenting are averaged over the frames; the
raw disk writer mixes a whole buffer on every update, so mixing is costed per
byte mixed ($(group "$bytes") bytes) and scaled to one frame's 1,473 bytes.
Start-up is everything before the first frame: the C runtime, SDL, the
pictures, the module loaded through the intro's reader.

| Setting | Cache replacement | Drawing | Presenting | Mixing | **Frame** | **Share of 3,333,333** | Start-up |
|---|---|---|---|---|---|---|---|
${rows}
Instructions beside (the model counts them too, the same as qemu's log):
$(group "$video_insns") a frame for drawing and presenting, $(group "$mix_insns") for mixing over these
$frames frames (the instruction count above takes 12 frames from the song's
start, where fewer channels play). Unaligned data accesses in the whole run:
$unaligned. The handheld leg fails when a frame takes more than 60 % at the
pessimistic setting, or on any unaligned access.

What the model takes, and from where:

| Part | Model | Source |
|---|---|---|
| Instructions | data operation 1 cycle, +1 shifted by a register, +2 writing the PC; B, BL, BX 3; LDR 1, its word usable after 1 more cycle, a byte or halfword after 2, into the PC 5; STR 1; LDM/STM of n registers n (2 for one), +4 loading the PC; SWP 2; SWI 3; MUL 1+M, MLA and long multiplies 2+M, long with accumulate 3+M | the ARM9TDMI Technical Reference Manual's instruction cycle timings, which the ARM920T's manual refers to for its core |
| Multiplier steps M | 1 (optimistic), 4 (pessimistic): M depends on the value of Rs, which QEMU 7.2's plugin interface does not show | same |
| Caches | I and D 16 KB, 64-way, 32-byte lines (8 sets); round-robin (per set) or pseudo-random replacement, both shown since the kernel's choice is not known; D write-back, allocation on read misses only, a dirty bit a half line | the ARM920T Technical Reference Manual |
| Write buffer | 16 words, 4 addresses; a store that misses takes one address (one STM's words share it); drains at the bus's speed; the core waits only when it is full; a line fill or an uncached read waits until it is empty | the ARM920T Technical Reference Manual; the read ordering is assumed |
| Bus and SDRAM | bus at half the 200 MHz core; optimistic: 32 bits wide, row open, CAS 2: a line fill 24 core cycles, a buffered write of n words 4+2n; pessimistic: 16 bits, every access opening a row (precharge, RAS to CAS and CAS latency 3 each): a fill 50, a write 12+4n | the handheld's published clock; its SDRAM's timings were not found, hence the two settings |
| Framebuffer | uncached; optimistic: writes buffered (write-combined), pessimistic: every write waits for the bus (one STM as one burst) | not found for the handheld's kernel, hence both |

Not modelled: the kernel's own time (system calls, interrupts, TLB and page
table walks), the second core, and the display controller's share of the bus.

Where the cycles go at the pessimistic setting (round-robin), by function:

| Part | Function | Cycles a frame | Instructions a frame | Cycles an instruction |
|---|---|---|---|---|
${functions}
<!-- /handheld-cycles -->"

doc=docs/performance.md
if grep -q '^<!-- handheld-cycles -->$' "$doc"; then
  awk -v block="$block" '
    /^<!-- handheld-cycles -->$/ { print block; skip = 1; next }
    /^<!-- \/handheld-cycles -->$/ { skip = 0; next }
    !skip' "$doc" >"$doc.new"
  mv "$doc.new" "$doc"
else
  printf '\n%s\n' "$block" >>"$doc"
fi
worst=$(awk '$1 ~ /^pessimistic/ { sub("share=", "", $6); if ($6 > w) w = $6 } END { print w + 0 }' "$work/figures")
echo "frame with music: $worst % of 3.33 M cycles at the pessimistic setting"
