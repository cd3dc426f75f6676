#!/usr/bin/env bash
# Cycles of the handheld's frames on its ARM920T, from the cycle model
# (tools/handheld/cycle-model) loaded into Debian's qemu-arm running
# build-gp2x/checks/tests/handheld/handheld_checks:
#  - the average frame: `work` over 600 frames with music, by part, at the
#    optimistic, pessimistic and calibrated memory settings and with both
#    cache replacements, with the start-up, the instructions beside and the
#    functions the cycles go to;
#  - the worst frame: one whole pass of the song through `work-oss` (the
#    intro's own sound set-up into a stand-in OSS device that keeps the
#    model's time), each setting in a run of its own: median, 99th
#    percentile, maximum and the frames over the mark and over the budget;
#  - the calibration: the one routine measured on the device, in the model.
# Writes the figures into the handheld section of docs/performance.md and its
# summary's handheld rows (tools/count-handheld-instructions.sh writes the
# section before it).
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
blit="$out/checks/tests/handheld/cycle_model_blit"
[ -x "$blit" ] || { echo "run tools/tests/handheld.sh first" >&2; exit 1; }
env -i SDL_VIDEODRIVER=dummy qemu-arm -cpu ti925t \
  -plugin "$models/libarm920t.so,out=$work/report,functions=6,memory=optimistic:pessimistic:calibrated" \
  "$program" work "$work/run" "$frames" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }

# One pass of the song: its length and the voices playing, then each
# setting's run (side by side, at the lowest priority).
mark=85
mkdir "$work/voices"
env -i SDL_VIDEODRIVER=dummy qemu-arm -cpu ti925t "$program" voices "$work/voices" 100000 >"$work/voices.txt"
song_frames=$(awk '$1 == "voices" { n = $2 + 1 } END { print n + 0 }' "$work/voices.txt")
pids=()
for setting in calibrated pessimistic optimistic; do
  mkdir "$work/$setting"
  nice env -i SDL_VIDEODRIVER=dummy qemu-arm -cpu ti925t \
    -plugin "$models/libarm920t.so,out=$work/$setting/report,memory=$setting,start=mark,clock=$work/$setting/clock,functions=6" \
    "$program" work-oss "$work/$setting" "$song_frames" 0 clock >"$work/$setting/out" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || { cat "$work"/*/out >&2; exit 1; }; done
for setting in calibrated pessimistic optimistic; do
  tools/handheld/cycle-model/worst-frames.sh "$work/$setting/report" 0 "$mark"
done >"$work/worst"
env -i qemu-arm -cpu ti925t -plugin "$models/libarm920t.so,out=$work/blit,memory=optimistic:pessimistic:calibrated" "$blit"
blit_ms() { awk -v c="$1" '$1 == "region" && $2 == c && $3 == 2 { printf "%.3f", $5 / 200000 }' "$work/blit"; }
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
# Where a frame is in the song: minutes:seconds, the order and row playing.
where() {
  awk -v f="$1" '$1 == "voices" && $2 == f { printf "%d:%04.1f (order %d, row %d)", f / 3600, (f % 3600) / 60, $4, $5 }' "$work/voices.txt"
}
worst_rows=""
while read -r line; do
  config=${line%% *}
  w() { echo "$line" | value "$1"; }
  worst_rows+="| ${config%/*} | ${config#*/} | $(w median) % | $(w p99) % | **$(w max) %** | $(w over_mark) | $(w over_budget) | $(where "$(w worst)"), frame $(group "$(w worst)") | $(w worst_mix) % |
"
done <"$work/worst"
cal=$(grep '^calibrated/round-robin ' "$work/worst")
cv() { echo "$cal" | value "$1"; }
cal_startup=$(awk '$1 ~ /^calibrated\/round-robin/ { print $0 }' "$work/figures" | value startup_ms)
device=$(grep -h '^device: ' "$work/calibrated/out" | awk '{
  printf "%s bytes written, %s space queries, %s underruns, %s %s that mixed two fragments",
    $2, $5, $8, $10, $10 == 1 ? "frame" : "frames" }')
device=$(group "$device")
if [ "$(cv over_budget)" = 0 ]; then
  late_note="As no frame is late, a frame mixes one fragment at most, but for the first
(both fragments empty): the worst frames mix one while most voices play."
else
  late_note="After each late frame the next one mixes two fragments."
fi
summary="<!-- handheld-summary worst=$(cv max) worst_at=$(where "$(cv worst)" | cut -d' ' -f1) median=$(cv median) p99=$(cv p99) over_budget=$(cv over_budget) startup_ms=$cal_startup -->"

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
$unaligned. The handheld leg fails when this average frame takes more than
60 % at the pessimistic setting, on any unaligned access, and on a worst
frame over 85 % (below).

What the model takes, and from where:

| Part | Model | Source |
|---|---|---|
| Instructions | data operation 1 cycle, +1 shifted by a register, +2 writing the PC; B, BL, BX 3; LDR 1, its word usable after 1 more cycle, a byte or halfword after 2, into the PC 5; STR 1; LDM/STM of n registers n (2 for one), +4 loading the PC; SWP 2; SWI 3; MUL 1+M, MLA and long multiplies 2+M, long with accumulate 3+M | the ARM9TDMI Technical Reference Manual's instruction cycle timings, which the ARM920T's manual refers to for its core |
| Multiplier steps M | 1 (optimistic), 4 (pessimistic, calibrated): M depends on the value of Rs, which QEMU 7.2's plugin interface does not show | same |
| Caches | I and D 16 KB, 64-way, 32-byte lines (8 sets); round-robin (per set) or pseudo-random replacement, both shown since the kernel's choice is not known; D write-back, allocation on read misses only, a dirty bit a half line | the ARM920T Technical Reference Manual |
| Write buffer | 16 words, 4 addresses; a store that misses takes one address (one STM's words share it); drains at the bus's speed; the core waits only when it is full; a line fill or an uncached read waits until it is empty | the ARM920T Technical Reference Manual; the read ordering is assumed |
| Bus and SDRAM | bus at half the 200 MHz core; optimistic: 32 bits wide, row open, CAS 2: a line fill 24 core cycles, a buffered write of n words 4+2n; pessimistic: 16 bits, every access opening a row (precharge, RAS to CAS and CAS latency 3 each): a fill 50, a write 12+4n; calibrated: from the SDRAM controller's registers, below | the handheld's published clock; the optimistic and pessimistic settings bracket the SDRAM, the calibrated one takes its published timings |
| Framebuffer | uncached; optimistic: writes buffered (write-combined), pessimistic and calibrated: every write waits for the bus (one STM as one burst) | the handheld's kernel maps it uncached and unbuffered (below): the optimistic setting's buffering is kept only as a bound |

Not modelled: the kernel's own time (system calls, interrupts, TLB and page
table walks) and the second core; the display controller's share of the bus
only in the calibrated setting, as an average.

### The worst frame, with the sound as the handheld makes it

A player sees the worst frame, not the average. The handheld plays through
libmikmod's OSS driver with \`buffer=12,count=2\`: each update fills every
free 4,096-byte fragment, about every 2.78 frames, two at once when the
device has drained both. Here one whole pass of the song ($(group "$song_frames") frames)
runs through \`handheld_checks work-oss\`: the intro's own sound set-up into a
stand-in \`/dev/dsp\` (\`tests/handheld/dsp_stand_in.cpp\`, the C library's
calls wrapped at link time) whose \`SNDCTL_DSP_GETOSPACE\` answers as two
fragments draining at 22,100 Hz x 4 bytes would, by the model's own clock (a
frame's work, then the pacer's wait to the next tick of 3,333,333 cycles),
so every frame mixes what the device would ask for then. Each setting runs
on its own, its device on its own clock (at the calibrated setting: $device). Shares of
3,333,333 cycles; a frame's work only (drawing, presenting, mixing), the
pacer's wait excluded:

| Setting | Cache replacement | Median | 99th percentile | **Worst** | Over $mark % | Over 100 % (late) | Worst frame, where in the song | Its mixing |
|---|---|---|---|---|---|---|---|---|
${worst_rows}
${late_note}

The handheld leg (\`handheld.worst_frame\`) runs the densest 20 seconds of
the song (chosen by the voices playing) the same way and fails when a frame
takes more than $mark % at the calibrated setting.

The calibrated setting and where its numbers come from:

| Fact | Value | Source |
|---|---|---|
| Core clock | 200 MHz (the PLL gives 199 MHz from a 7.3728 MHz crystal; the frame budget keeps 3,333,333 cycles) | the handheld's published clocking |
| Bus and SDRAM clock | half the core, 100 MHz | the handheld's published clocking; the SDRAM's own clock was not found apart from it |
| SDRAM path | 16 bits | not found: the slower reading |
| SDRAM timings | tRCD 3, tRP 16, tRAS 8, tRC 11, tWR 3 bus cycles, CAS latency 2 (the default registers hold each minus one) | the handheld's community wiki, its page on the RAM timing registers |
| Row open or closed | a third of the accesses find their row closed (precharge and activation, 19 bus cycles, on top) | **the one figure taken from the device's measurement**, within its published range 0..1 |
| Line fill, write burst, uncached read | 49 core cycles; 13 + 4 a word; 21 | from the rows above |
| Framebuffer | uncached and unbuffered: every write waits for the bus | the handheld's kernel port (its \`fbmem.c\` maps with \`pgprot_noncached\`; the display driver says so) |
| Write-back of a dirty line | into the write buffer after the line fill; the core does not wait for it | the ARM920T Technical Reference Manual (and the S3C2410's, same core) |
| The display controller's reads | 320 x 240 x 2 bytes x 60 = 9.2 MB/s in 8-word bursts: 7.0 % of the bus, by which every access waits longer on average | from the display's mode; the burst length was not found |
| Multiplier steps | 4 | not visible to the model: the slow reading |

The calibration (\`handheld.cycle_model.calibration\`): the one published
measurement on the device is a routine converting a 320 x 240 picture of
32-bit pixels to 16 bits into the framebuffer, 8 pixels a loop: 7.305 ms a
call (the handheld's wiki, its page on a fast 32-to-16-bit framebuffer blit).
The same loop written here from that description
(\`tests/handheld/cycle_model/blit.S\`) takes $(blit_ms optimistic/round-robin) ms at the optimistic
setting, $(blit_ms pessimistic/round-robin) ms at the pessimistic and **$(blit_ms calibrated/round-robin) ms at the calibrated** (the
leg's bound: within 10 %). With every access finding its row closed it
would take 9.8 ms, with every row open 5.9 ms: the share of closed rows, a
third, is the one parameter set from the measurement, and it stays in its
range.

What only a device can show: the kernel's time (the sound driver's
interrupts, system calls, TLB walks), the cache replacement the kernel
chooses, the real row policy and the display controller's bursts, the
multiplier's early termination on real values, and whether a late frame
shows as a dropped frame or a gap in the sound.

${summary}

Where the cycles go at the pessimistic setting (round-robin), by function:

| Part | Function | Cycles a frame | Instructions a frame | Cycles an instruction |
|---|---|---|---|---|
${functions}
<!-- /handheld-cycles -->"

doc=docs/performance.md
# The summary's handheld rows in place of the old ones (the first such row's place).
rows=$(printf '%s\n' "$summary" | cat - "$doc" >"$work/doc-with-summary" &&
  tools/handheld/cycle-model/summary-rows.sh "$work/doc-with-summary")
awk -v rows="$rows" '
  /^\| (Worst frame with music on the handheld|The same, median and 99th|The same, frames over 100|Start-up on the handheld|Frame with music, share of the handheld)/ {
    if (!done) print rows
    done = 1
    next
  }
  { print }' "$doc" >"$doc.new"
mv "$doc.new" "$doc"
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
echo "average frame with music: $worst % of 3.33 M cycles at the pessimistic setting"
echo "worst frame at the calibrated setting: $(cv max) % of 3.33 M cycles, at $(where "$(cv worst)")"
cat "$work/worst"
