#!/usr/bin/env bash
# The checks of the ARM920T cycle model (tools/handheld/cycle-model), and the
# frame budget it measures. Environment: QEMU_ARM (Debian's dynamic qemu-arm,
# which loads plugins), MODELS (the
# folder with libarm920t.so and Debian's libcache.so), FIGURES (the script
# that turns a report into a frame's figures), FRAME_FIGURES (the one that gives the
# per-frame figures: worst-frames.sh).
#   check.sh timings PROGRAM               the manual's cycles for short sequences
#   check.sh misaligned PROGRAM            one misaligned load is found, and only it
#   check.sh calibration PROGRAM           the calibrated setting within 10 % of the
#                                          device's one measurement
#   check.sh instructions PROGRAM ARGS...  the model counts what qemu's log counts
#                                          (an argument RUN_DIR: an empty folder)
#   check.sh cache-c PROGRAM ARGS...       the data misses Debian's cache.c counts, exactly
#   check.sh frame PROGRAM FRAMES          a frame with music within 60 % of the budget
#                                          at the pessimistic setting, no unaligned access
#   check.sh worst PROGRAM FRAMES          the densest FRAMES of the song with the sound as
#                                          the handheld's device asks for it: no frame over
#                                          85 % at the calibrated setting
set -euo pipefail
mode=$1 program=$2
shift 2
work=$(mktemp -d "$PWD/cycle-model.XXXXXX")
trap 'rm -rf "$work"' EXIT
problems=0
# An argument RUN_DIR stands for a folder of the run's own.
mkdir -p "$work/run"
args=()
for a in "$@"; do
  if [ "$a" = RUN_DIR ]; then args+=("$work/run"); else args+=("$a"); fi
done
set -- "${args[@]}"
fail() { echo "FAIL: $*" >&2; problems=$((problems + 1)); }

# model OPTIONS PROGRAM ARGS...: the report in $work/report, qemu's output in
# $work/out; SINGLESTEP: more qemu options.
model() {
  local options=$1
  shift
  # The program's environment is this one variable: where its stack and
  # memory lie does not change with the machine's environment.
  # shellcheck disable=SC2086
  env -i SDL_VIDEODRIVER=dummy "$QEMU_ARM" -cpu ti925t ${SINGLESTEP:-} \
    -plugin "$MODELS/libarm920t.so,out=$work/report$options" "$@" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; fail "the run under the model failed"; exit 1; }
}
field() { awk -v k="$1" '$1 == k { print $2 }' "$work/report"; }

case "$mode" in
  timings)
    model "" "$program"
    # name, optimistic, pessimistic: from the ARM9TDMI tables the ARM920T
    # manual points to, and the memory settings (a line fill F = 24 or 50
    # core cycles, a buffered one-word write W = 6 or 16, M = 1 or 4).
    #  - a load 1 cycle, the stride loop 1 + F, 1 (SUBS), 3 (taken B) a line,
    #    2048 lines: 2048 F + 2048 + 2048 + 2047 * 3 + 1;
    #  - four stores fill the write buffer's four addresses, 1 cycle each; the
    #    fifth to eighth each wait for the oldest address: 1 + 4 W after the first;
    #  - a dependent load waits 1 cycle: 7 * 2 + 1; LDM of 8 is 8, +1 waiting
    #    for its last register; a byte load's user waits 2; STM of 8 is one
    #    address: 8; B 3 (even to the next instruction); shift by register 2;
    #    MUL 1 + M; a data operation writing the PC 3.
    cases="loads_one_line 8 8
stride_64k 59390 112638
four_stores 4 4
eight_stores 25 65
dependent_loads 15 15
ldm_8 8 8
ldm_8_last_used 10 10
ldrb_used 4 4
stm_8 8 8
branch 3 3
register_shift 2 2
mul 2 5
pc_write 3 3"
    count=$(echo "$cases" | wc -l)
    for config in optimistic/round-robin optimistic/random pessimistic/round-robin pessimistic/random; do
      col=2
      [[ $config == pessimistic/* ]] && col=3
      i=0
      while read -r line; do
        name=$(echo "$line" | cut -d' ' -f1)
        want=$(echo "$line" | cut -d' ' -f$col)
        # The second pass's regions: its code in the I-cache.
        got=$(awk -v c="$config" -v r=$((count + i)) '$1 == "region" && $2 == c && $3 == r { print $5 }' "$work/report")
        [ "$got" = "$want" ] || fail "$config $name: $got cycles, the tables give $want"
        i=$((i + 1))
      done <<<"$cases"
    done
    [ "$(field unaligned)" = 0 ] || fail "unaligned accesses in the timing program"
    ;;
  calibration)
    # The routine measured on the device: 7.305 ms a call at 200 MHz. The
    # calibrated setting must come within 10 % of it; the others bracket it.
    model ",memory=optimistic:pessimistic:calibrated" "$program"
    for config in optimistic/round-robin pessimistic/round-robin calibrated/round-robin calibrated/random; do
      # The last of the three calls: its code in the I-cache.
      ms=$(awk -v c="$config" '$1 == "region" && $2 == c && $3 == 2 { printf "%.3f", $5 / 200000 }' "$work/report")
      echo "32-to-16-bit framebuffer routine, $config: $ms ms (the device: 7.305 ms)"
      [ -n "$ms" ] || { fail "$config: no measured call"; continue; }
      if [[ $config == calibrated/* ]]; then
        awk -v ms="$ms" 'BEGIN { exit !(ms >= 7.305 * 0.9 && ms <= 7.305 * 1.1) }' ||
          fail "$config: $ms ms, more than 10 % from the device's 7.305 ms"
      fi
    done
    low=$(awk '$1 == "region" && $2 == "optimistic/round-robin" && $3 == 2 { print $5 }' "$work/report")
    high=$(awk '$1 == "region" && $2 == "pessimistic/round-robin" && $3 == 2 { print $5 }' "$work/report")
    if [ -z "$low" ] || [ -z "$high" ] || [ "$low" -ge "$high" ]; then fail "the optimistic setting is not the faster"; fi
    ;;
  misaligned)
    model "" "$program"
    [ "$(field unaligned)" = 1 ] || fail "$(field unaligned) unaligned accesses found, 1 made"
    grep -q '^unaligned_at .* size=4 load' "$work/report" || fail "the misaligned word load is not named"
    grep '^unaligned' "$work/report"
    ;;
  instructions)
    # Both counts from one run: qemu logs every translation block it runs, one
    # instruction each, while the model counts what it costs. (Separate runs
    # may differ: where qemu places the program's memory depends on what it has
    # loaded, and the C library's paths on the addresses.)
    SINGLESTEP="-singlestep -d exec,nochain" model ",memory=optimistic,replacement=round-robin" "$program" "$@"
    modelled=$(field insns)
    logged=$(grep -c '^Trace' "$work/out" || true)
    echo "$program $*: $modelled instructions under the model, $logged logged"
    if [ "$modelled" != "$logged" ] || [ "$logged" -eq 0 ]; then fail "instruction counts differ"; fi
    ;;
  cache-c)
    # The same geometry, allocation on writes, FIFO (the per-set round-robin
    # victim counter is FIFO order), all memory cached; both plugins in one run.
    SINGLESTEP="-d plugin -D $work/cache.log -plugin $MODELS/libcache.so,dcachesize=16384,dassoc=64,dblksize=32,icachesize=16384,iassoc=64,iblksize=32,evict=fifo" \
      model ",memory=optimistic,replacement=round-robin,write_allocate=on,uncached=off" "$program" "$@"
    ours=$(awk '$1 == "config" { print $8 }' "$work/report")
    theirs=$(awk 'NR == 2 { print $3 }' "$work/cache.log")
    echo "data misses: $ours modelled, $theirs by cache.c"
    if [ -z "$theirs" ] || [ "$theirs" -eq 0 ]; then fail "no figure from cache.c"; fi
    # Seen by two models of one cache on one run, the misses are the same
    # (a wrong set index, say, stays within 1 % on this streaming work).
    [ "$ours" = "$theirs" ] || fail "the data misses differ"
    ;;
  frame)
    frames=$1
    # Both replacements at the pessimistic setting: the one the mark is for.
    model ",memory=pessimistic" "$program" work "$work/run" "$frames"
    bytes=$(stat -c %s "$work/run/music.raw")
    "$FIGURES" "$work/report" "$frames" "$bytes" >"$work/figures"
    cat "$work/figures"
    worst=$(awk '$1 ~ /^pessimistic/ { sub("share=", "", $6); if ($6 > w) w = $6 } END { print w + 0 }' "$work/figures")
    echo "frame with music at the pessimistic setting: $worst % of 3.33 M cycles (mark: 60 %)"
    awk -v w="$worst" 'BEGIN { exit !(w > 0 && w <= 60) }' || fail "a frame takes $worst % of the budget"
    [ "$(awk '$1 == "surface" { print $2 }' "$work/report")" = marked ] || fail "the display surface was not marked"
    unaligned=$(field unaligned)
    echo "unaligned accesses over start-up, $frames frames and shutdown: $unaligned"
    [ "$unaligned" = 0 ] || { grep '^unaligned_at' "$work/report" >&2; fail "unaligned accesses"; }
    ;;
  worst)
    # The densest stretch of the song, by the voices playing (the song
    # through the stand-in device on the frame clock, without the model),
    # then those frames of all the work under the model, each setting in a
    # run of its own: its device keeps that setting's time. The mark is for
    # the calibrated setting.
    frames=$1 mark=85
    env -i SDL_VIDEODRIVER=dummy "$QEMU_ARM" -cpu ti925t "$program" voices "$work/run" 100000 >"$work/voices" ||
      { cat "$work/voices" >&2; fail "the song's voices were not counted"; exit 1; }
    from=$(awk -v w="$frames" '$1 == "voices" { v[$2] = $3; n = $2 + 1 }
      END { for (i = 0; i < n; i++) { s += v[i]; if (i >= w) s -= v[i - w]
              if (i >= w - 1 && s > best) { best = s; at = i - w + 1 } }
            print at + 0 }' "$work/voices")
    at=$(awk -v f="$from" '$1 == "voices" && $2 == f { printf "%d:%04.1f, order %d row %d", f / 3600, (f % 3600) / 60, $4, $5 }' "$work/voices")
    echo "the densest $frames frames start at frame $from ($at)"
    for setting in calibrated pessimistic optimistic; do
      rm -rf "$work/run" && mkdir "$work/run"
      model ",memory=$setting,start=mark,clock=$work/run/clock" "$program" work-oss "$work/run" "$frames" "$from" clock
      grep '^device: ' "$work/out"
      "$FRAME_FIGURES" "$work/report" "$from" "$mark" | tee -a "$work/figures"
      [ "$(field unaligned)" = 0 ] || { grep '^unaligned_at' "$work/report" >&2; fail "unaligned accesses"; }
    done
    worst=$(awk '$1 == "calibrated/round-robin" { sub("max=", "", $5); print $5 }' "$work/figures")
    echo "worst frame at the calibrated setting: $worst % of 3.33 M cycles (mark: $mark %)"
    awk -v w="$worst" -v m="$mark" 'BEGIN { exit !(w > 0 && w <= m) }' || fail "a frame takes $worst % of the budget"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
[ $problems -eq 0 ]
