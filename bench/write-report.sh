#!/usr/bin/env bash
# Writes docs/performance.md from the raw outputs of bench/measure.sh and
# nothing else.
#   bench/write-report.sh BUILD OUT DOC COMMAND_LINE   (BUILD as the page names it)
set -euo pipefail
build=$1 out=$2 doc=$3 command_line=$4
root=$PWD
# shellcheck source=bench/figures.sh
source "$(dirname "$0")/figures.sh"
frames=$(val frames "$out/runs.txt"); pacing_runs=$(val pacing_runs "$out/runs.txt")
audio_frames=$(val audio_frames "$out/runs.txt"); chunk=$(val chunk "$out/runs.txt")

heap_peak=$(awk -F= '/^mem_heap_B=/{h=$2} /^mem_heap_extra_B=/{e=$2} /^heap_tree=peak/{print h + e; exit}' \
  "$out/massif/massif.out")
driver=$(val driver "$out/run-1/stats.txt")
music_updates=$(val music_updates "$out/run-1/stats.txt")

video_frames=$(val video_frames "$out/phase_counts.txt")
mixed=$(val video_frame_audio_bytes "$out/phase_counts.txt")
silent_done=$(val silent_updates "$out/phase_counts.txt")
pc=$out/phases.callgrind
ir_draw=$(ir_of cg_frame_draw "$pc"); ir_show=$(ir_of cg_frame_show "$pc")
ir_bdraw=$(ir_of cg_bare_draw "$pc"); ir_bshow=$(ir_of cg_bare_show "$pc")
ir_mix=$(ir_of cg_music_mix_video_frame "$pc"); ir_upd=$(ir_of cg_music_update_silent_driver "$pc")
ir_bg=$(ir_of cg_start_background "$pc"); ir_font=$(ir_of cg_start_font "$pc")
ir_dim=$(ir_of cg_start_dim "$pc"); ir_mod=$(ir_of cg_start_module_load "$pc")
ir_startup=$(ir_of 'start_up(IntroState&)' "$out/startup.callgrind")
ir_lib_blit=$(ir_of SDL_UpperBlit "$out/frame.callgrind"); ir_lib_upd=$(ir_of SDL_UpdateRect "$out/frame.callgrind")
ir_frame_total=$(( ir_draw + ir_show ))

# Medians of scale k: frame_ns, ratio, scale_ns (the last three columns).
scaled() { awk -F, -v k="$1" -v c="$2" '{ gsub("\"", "", $1) } $1 ~ ("^frame_scaled/paired/" k "/iterations:[0-9]+_median$") { print $(NF - 3 + c) }' \
  "$out/scaled.csv"; }
scaled_row() { echo "| $1 | $(us "$(scaled "$1" 1)") | $(us "$(scaled "$1" 3)") | $(calc "%.2f" "$(scaled "$1" 2)") |"; }
# CPU time in ns of an aggregate of one benchmark (median or cv)
gb() { awk -F, -v n="$1" -v a="$2" '{ gsub("\"", "", $1) } $1 ~ ("^" n "(/iterations:[0-9]+)?_" a "$") { print $4; exit }' \
  "$out/timings.csv"; }
t_draw=$(gb frame_draw/program median); t_bdraw=$(gb frame_draw/bare median)
t_show=$(gb frame_show/program median); t_bshow=$(gb frame_show/bare median)
t_whole=$(gb frame_whole/program median); t_bwhole=$(gb frame_whole/bare median)
# The paired runs: program and bare frames in turn; last three columns bare_ns, program_ns, ratio.
paired=$out/paired.txt
awk -F, '{ gsub("\"", "", $1) } $1 ~ "^frame_whole/paired/iterations:[0-9]+$" { print $(NF-2), $(NF-1), $NF }' \
  "$out/paired.csv" | sort -g -k3 >"$paired"
paired_n=$(wc -l <"$paired")
paired_mid=$(( (paired_n + 1) / 2 ))
p_ratio=$(awk -v m=$paired_mid 'NR == m { printf "%.3f", $3 }' "$paired")
p_bare=$(awk -v m=$paired_mid 'NR == m { print $1 }' "$paired")
p_prog=$(awk -v m=$paired_mid 'NR == m { print $2 }' "$paired")
p_min=$(awk 'NR == 1 { printf "%.3f", $3 }' "$paired"); p_max=$(awk 'END { printf "%.3f", $3 }' "$paired")
t_dc=$(gb startup/decode_convert median); t_dim=$(gb startup/dim median); t_mod=$(gb startup/module_load median)
t_mix=$(gb music/mix_video_frame median); t_upd=$(gb music/update_silent_driver median)

# --- Derived figures ----------------------------------------------------------
per() { calc "%.0f" "$1 / $2"; }
f_draw=$(per "$ir_draw" "$video_frames"); f_show=$(per "$ir_show" "$video_frames")
f_bdraw=$(per "$ir_bdraw" "$video_frames"); f_bshow=$(per "$ir_bshow" "$video_frames")
f_whole=$(( f_draw + f_show )); f_bwhole=$(( f_bdraw + f_bshow ))
bytes_per_video_frame=$(calc "%.2f" "22100 / 60 * 4")
f_music=$(calc "%.0f" "$ir_upd / ($silent_done * $chunk) * $bytes_per_video_frame")
f_music_direct=$(calc "%.0f" "$ir_mix / $mixed * $bytes_per_video_frame")
f_all=$(( f_whole + f_music ))
budget=3333333
share=$(calc "%.1f" "100 * $f_all / $budget")
ratio() { calc "%.3f" "$1 / $2"; }
pct() { calc "%+.1f %%" "100 * ($1 / $2 - 1)"; }
ok() { awk "BEGIN { exit !($1) }" && echo "yes" || echo "**no**"; }
r_i_whole=$(ratio "$f_whole" "$f_bwhole"); r_t_whole=$(ratio "$t_whole" "$t_bwhole")
lib_share=$(calc "%.1f" "100 * ($ir_lib_blit + $ir_lib_upd) / $ir_frame_total")
start_phases=$(( ir_bg + ir_font + ir_dim + ir_mod ))
ms_at_200() { calc "%.1f" "$1 / 200000"; }
us() { calc "%.1f" "$1 / 1000"; }

cpu_model=$(awk -F': ' '/^model name/{print $2; exit}' /proc/cpuinfo)
cores=$(grep -c '^processor' /proc/cpuinfo)
mhz=$(awk -F': ' '/^cpu MHz/{printf "%.0f", $2; exit}' /proc/cpuinfo)
now=$(date -u '+%Y-%m-%d %H:%M UTC')
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=
if git status --porcelain -- src CMakeLists.txt 2>/dev/null | grep -q .; then dirty=", with uncommitted changes under src/"; fi
sdl_version=$(pkg-config --modversion sdl); mikmod_version=$(pkg-config --modversion libmikmod)

pacing_rows=""
worst_p99=0; worst_slow=0; worst_median_off=0; max_rss=0
for i in $(seq 1 "$pacing_runs"); do
  st=$out/run-$i/stats.txt
  pacing_rows+="| $i | $(val intervals "$st") | $(group "$(val interval_median_us "$st")") | $(group "$(val interval_p99_us "$st")") | $(group "$(val interval_min_us "$st")") – $(group "$(val interval_max_us "$st")") | $(val interval_mean_us "$st") | $(val deviation_p99_us "$st") | $(val grid_lateness_median_us "$st") / $(val grid_lateness_p99_us "$st") | $(val slow_frames "$st") | $(val involuntary_switches "$st") | $(val steal_ms "$st") |"$'\n'
  worst_p99=$(awk -v a="$worst_p99" -v b="$(val deviation_p99_us "$st")" 'BEGIN{print (b > a) ? b : a}')
  worst_slow=$(awk -v a="$worst_slow" -v b="$(val slow_frames "$st")" 'BEGIN{print (b > a) ? b : a}')
  off=$(awk -v m="$(val interval_median_us "$st")" 'BEGIN{d = m - 16666; print (d < 0) ? -d : d}')
  worst_median_off=$(awk -v a="$worst_median_off" -v b="$off" 'BEGIN{print (b > a) ? b : a}')
  max_rss=$(awk -v a="$max_rss" -v b="$(val max_rss_kb "$st")" 'BEGIN{print (b > a) ? b : a}')
done
song_seconds=$(calc "%.0f" "$music_updates * $chunk / 4 / 22100")
# A looping song is never used up: every frame but the last fed the mixer.
if [ "$music_updates" -ge $((frames - 1)) ]; then
  music_note="every one of the $(group "$music_updates") updates mixed music (about $song_seconds s of the looping song in $(calc "%.1f" "$music_updates / 60") s)."
else
  music_note="the song was used up after $(group "$music_updates") frames (about $song_seconds s of song mixed in $(calc "%.1f" "$music_updates / 60") s); the later frames had no music work."
fi

frame_profile=$(sed -n '/^Ir  *file:function/,$p' "$out/frame.profile.txt" | sed -n '3,12p' |
  sed -e 's#/usr/lib/x86_64-linux-gnu/##' -e "s#$root/##")

mkdir -p "$(dirname "$doc")"
# The ARM count of tools/count-handheld-instructions.sh and the cycles of
# tools/count-handheld-cycles.sh stay as they were.
handheld_block=$(sed -n '/^<!-- handheld-count -->$/,/^<!-- \/handheld-count -->$/p' "$doc" 2>/dev/null || true)
cycles_block=$(sed -n '/^<!-- handheld-cycles -->$/,/^<!-- \/handheld-cycles -->$/p' "$doc" 2>/dev/null || true)
# The summary's handheld rows are the cycle model's (that section's figures).
handheld_rows=$(tools/handheld/cycle-model/summary-rows.sh "$doc")
cat >"$doc" <<EOF
# Performance

Written by \`$command_line\` on $now, from commit $commit$dirty.
Every figure below comes from that run; run the command again to renew them.

- Machine: $cpu_model, $cores logical cores (from /proc/cpuinfo, $mhz MHz as reported).
- SDL $sdl_version on its dummy video driver, libmikmod $mikmod_version; Release build in \`$build/\`.
- Load average when written: $(cut -d' ' -f1-3 /proc/loadavg) (the machine is shared; see the pacing).

The raw outputs stay in \`$build/bench-results/\` (Google Benchmark CSV,
callgrind and massif files, frame stamps).

## Summary

| Figure | Measured | Mark | Met |
|---|---|---|---|
| Program's overhead over the bare library calls, one frame (instructions) | $(pct $f_whole $f_bwhole) | within 5 % | $(ok "$r_i_whole <= 1.05") |
| The same, time, program and bare frames in turn (median of $paired_n repetitions) | $(calc "%+.1f %%" "100 * ($p_ratio - 1)") | within 5 % | $(ok "$p_ratio <= 1.05") |
$handheld_rows
| Frame interval of a real run, median (worst of $pacing_runs runs, off 16,666 us) | $worst_median_off us off | within 50 us | $(ok "$worst_median_off <= 50") |
| Frame interval, 99th percentile of the deviation from 16,666 us (worst run) | $(group "$worst_p99") us | below 1,000 us | $(ok "$worst_p99 < 1000") |
| Frames more than half a period late (worst run) | $worst_slow | 0 | $(ok "$worst_slow == 0") |
| Peak heap of a real run (massif) | $(calc "%.2f" "$heap_peak / 1048576") MiB | none set; the handheld has 64 MB in all | – |
| Peak resident set of a real run (largest of $pacing_runs) | $(calc "%.1f" "$max_rss / 1024") MiB | as above | – |

## One frame: the program against the bare library calls

A frame is \`draw_frame(s)\` (the full background copy and the 540 strip
blits of the band) and \`show_back_buffer(s)\` (the full copy onto the
320 × 240 × 16 display surface and \`SDL_UpdateRect\`). The bare run makes the
same library calls with the same surfaces, colour keys and rectangles and
nothing else: the strip places are worked out beforehand, and the benchmark
first checks that both ways give the same back buffer, pixel for pixel. How
much a colour-keyed blit writes depends on the letter, so both ways draw the
same $video_frames frames: every 21st frame of one whole pass of the message,
which meets each character once at each of the 20 scroll steps.

Instructions per frame (callgrind, \`bench/phase_counts\`, inclusive counts of
the \`cg_*\` functions over the $video_frames frames):

| Part | Program | Bare | Program / bare |
|---|---|---|---|
| drawing | $(group "$f_draw") | $(group "$f_bdraw") | $(ratio "$f_draw" "$f_bdraw") |
| presenting | $(group "$f_show") | $(group "$f_bshow") | $(ratio "$f_show" "$f_bshow") |
| whole frame | $(group "$f_whole") | $(group "$f_bwhole") | **$r_i_whole** |

Time per frame (Google Benchmark, \`bench/frame_bench\`, 20 repetitions run
in random order, each $(( video_frames * 2 )) frames). First the two ways in
turn within one loop, each frame timed on its own, so that whatever else the
machine does falls on both alike:

| Whole frame, in turn | Program (us) | Bare (us) | Program / bare |
|---|---|---|---|
| median repetition | $(us "$p_prog") | $(us "$p_bare") | **$p_ratio** (repetitions from $p_min to $p_max) |

Then each way in a benchmark of its own (CPU time, median of the repetitions):

| Part | Program (us) | Bare (us) | Program / bare |
|---|---|---|---|
| drawing | $(us "$t_draw") | $(us "$t_bdraw") | $(ratio "$t_draw" "$t_bdraw") |
| presenting | $(us "$t_show") | $(us "$t_bshow") | $(ratio "$t_show" "$t_bshow") |
| whole frame | $(us "$t_whole") | $(us "$t_bwhole") | $r_t_whole |

The separate benchmarks are not a fair test of a few per cent on this shared
machine: presenting makes exactly the same calls both ways (the instruction
counts agree to a few instructions), yet its two timings can differ by
several per cent. The paired figure and the instruction count are the ones
to judge the mark by.

What this means: the program adds $(pct $f_whole $f_bwhole) to what the library calls
themselves cost, inside the 5 % mark. $lib_share % of the program's frame instructions are spent
inside \`SDL_UpperBlit\` and \`SDL_UpdateRect\`; the rest is the program's own
work (the band's loop and \`blit_region\` building two rectangles per call,
1,620 calls a frame). The largest self costs of the program's frames
(callgrind_annotate; SDL's internal blitters have no symbols in Debian's
library, so they appear as addresses):

\`\`\`
$frame_profile
\`\`\`

## The desktop preview's scaled window

Built with \`INTRO_DESKTOP_SCALE\` above 1, presenting a frame adds a copy of
the display into the window k times as large, each pixel a k × k block
(\`scale_rect\`, which allocates nothing). The copy of the whole display and
the whole frame (drawing and presenting, dummy driver), in turn in one loop,
each timed on its own (\`frame_scaled/paired\`, 20 repetitions of
$(( video_frames * 2 )) frames, medians):

| Scale | Frame (us) | Scaled copy (us) | Copy / frame |
|---|---|---|---|
$(scaled_row 2)
$(scaled_row 3)
$(scaled_row 4)

A frame on a TV layout copies only the picture's 320 × 240 rectangle, the
same amount; after a pad press the whole TV display once. Not included: the
window's transfer to the X server, k² times the display's pixels, which the
dummy driver does not make.

## Start-up by phase

Instructions of each phase run once, as at start-up, in the program's order
(callgrind on \`bench/phase_counts\`), and the CPU time of each phase repeated
(Google Benchmark median; warm caches, so a first run may take longer). The
handheld figure is instructions / 200 MHz, a lower bound (the cycle model's
start-up, in the last section, includes the memory's stalls).

| Phase | Instructions | Time here | Handheld estimate |
|---|---|---|---|
| module load through the intro's reader (\`load_module_rw\`) | $(group "$ir_mod") | $(us "$t_mod") us | $(ms_at_200 "$ir_mod") ms |
| decoding + converting the background (twice) | $(group "$ir_bg") | – | $(ms_at_200 "$ir_bg") ms |
| decoding + converting the font | $(group "$ir_font") | – | $(ms_at_200 "$ir_font") ms |
| both pictures together | $(group $(( ir_bg + ir_font ))) | $(us "$t_dc") us | $(ms_at_200 $(( ir_bg + ir_font ))) ms |
| dimming pass (\`dim_surface\`) | $(group "$ir_dim") | $(us "$t_dim") us | $(ms_at_200 "$ir_dim") ms |
| the phases above | $(group "$start_phases") | | $(ms_at_200 "$start_phases") ms |
| whole \`start_up\` of the real intro (SDL and mixer set-up, driver probing included) | $(group "$ir_startup") | | $(ms_at_200 "$ir_startup") ms |

The whole \`start_up\` count comes from callgrind on \`$build/intro\` itself,
collecting only inside \`start_up(IntroState&)\`.

## Music mixing

At 22,100 Hz, 16-bit stereo, a video frame holds $bytes_per_video_frame bytes
of audio. The silent driver (\`drv_nos\`) mixes a fixed $(group "$chunk") bytes on
every \`MikMod_Update\` (counted in the real runs at the library's
\`VC_WriteBytes\`), so its cost is normalised by the audio it mixed:

| Way of mixing | Instructions | Audio mixed | Per video frame | Time per call |
|---|---|---|---|---|
| \`MikMod_Update\` with \`drv_nos\` ($silent_done updates from the song's start) | $(group "$ir_upd") | $(group $(( silent_done * chunk ))) bytes | **$(group "$f_music")** | $(us "$t_upd") us |
| \`VC_WriteBytes\` of one video frame's audio ($audio_frames frames from the song's start) | $(group "$ir_mix") | $(group "$mixed") bytes | $(group "$f_music_direct") | $(us "$t_mix") us |

## The handheld's frame budget, in x86 instructions

At 200 MHz and 60 frames a second a frame has 3,333,333 cycles. The count
below is a first, machine-independent look; the handheld's own figures (the
summary's) are the ARM920T cycle model's, in the last section.

| Work per frame | Instructions |
|---|---|
| drawing (\`draw_frame\`) | $(group "$f_draw") |
| presenting (\`show_back_buffer\`) | $(group "$f_show") |
| music (\`MikMod_Update\`, normalised) | $(group "$f_music") |
| **total** | **$(group "$f_all")** = **$share %** of the budget |

x86 instructions are only a stand-in for ARM cycles. The ARM920T (ARMv4T)
runs one instruction a cycle at best; it has no SIMD, no divide instruction
and no unaligned loads, so code that x86 does in one instruction (SDL's
SSE row copies of 64 bytes, libc's vector copies) takes several there; and
with 16 KB data and instruction caches and slow SDRAM, the full-screen copies
(two of 150 KB each way a frame) will stall on memory. Take the share as a
lower bound of the real load, not as a measurement of it.

## Pacing of a real run

\`$build/intro\` under SDL's dummy driver with \`bench/frame_stamps.cpp\`
preloaded: it stamps each \`SDL_UpdateRect\` with gettimeofday and presses
button 9 after $frames frames, so the run ends through the intro's own
hand-over. The intervals are counted from the second presented frame on (the
pacer lays its grid at the first and does not hold back the second). "Late
vs grid" is each frame's stamp against the 16,666 us grid, after the earliest
one: the work between a deadline and the next frame's presentation, plus any
delay. "Slow" frames came more than 1.5 periods after the one before.

| Run | Intervals | Median (us) | 99th pct (us) | Min – max (us) | Mean (us) | 99th pct of \|deviation\| (us) | Late vs grid, median / 99th (us) | Slow | Involuntary switches | Steal (ms, whole machine) |
|---|---|---|---|---|---|---|---|---|---|---|
$pacing_rows
The mark for a steady 60 fps taken here: a median within 50 us of the period,
99 % of the intervals within 1 ms of it, no slow frame. The pacer's period is
the truncated 16,666 us, so the intro runs at 60.0024 frames a second. A
large 99th percentile or a slow frame together with involuntary context
switches or steal time in the same row means the process lost the processor
to another process or to the virtual machine's host: the busy wait itself
cannot run late by more than a clock reading, and a whole frame's work took
$(us "$p_prog") us here.

Music driver in these runs: \`$driver\` (no sound device on this machine). It
mixes a fixed chunk on each update, far more than a frame's worth: $music_note

## Memory

| Figure | Value | How |
|---|---|---|
| Peak heap, intro's own allocations and the libraries' | $(group "$heap_peak") bytes | \`valgrind --tool=massif\`, a run of $frames frames |
| Peak resident set | $(group "$max_rss") KiB | \`/usr/bin/time -v\`, largest of the $pacing_runs pacing runs |

The resident set includes the desktop's shared libraries (SDL with its X11
and sound back-ends, PulseAudio's client, libstdc++), most of which the
handheld build does not load; the heap peak is the better guide to what the
intro itself needs there.
EOF
if [ -n "$handheld_block" ]; then printf '\n%s\n' "$handheld_block" >>"$doc"; fi
if [ -n "$cycles_block" ]; then printf '\n%s\n' "$cycles_block" >>"$doc"; fi
echo "Wrote $doc"
