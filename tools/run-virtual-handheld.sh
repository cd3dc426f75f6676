#!/usr/bin/env bash
# Boots the virtual handheld in a QEMU window: the very program that goes on
# the SD card (build-gp2x/quorvan.gpe), on an ARM Linux kernel, drawn on its
# 320 x 240 framebuffer and played through its sound device. The keyboard is
# the pad: arrows are the directions, Escape is Select, which starts the
# stand-in game (it prints what it was started as on the screen). Closing the
# window ends it.
#   tools/run-virtual-handheld.sh [--scale 1..4] [--tv Off|On288|On240|OnOther]
# --scale: the window shows each of the screen's pixels as an N x N block
# (2 by default). --tv: the program finds itself on the handheld with its TV
# output in that state (the guest's display controller stand-in).
# The guest's console is the screen: the program's lines appear there once
# it has handed over; the kernel's few messages go to the terminal as well.
set -euo pipefail
cd "$(dirname "$0")/.."
gp2x=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
virtual="$gp2x/virtual"

usage() { echo "usage: $0 [--scale 1..4] [--tv Off|On288|On240|OnOther]" >&2; exit 2; }
scale=2
tv=
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) [ $# -ge 2 ] || usage; scale=$2; shift 2 ;;
    --tv) [ $# -ge 2 ] || usage; tv=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$scale" in 1 | 2 | 3 | 4) ;; *) echo "--scale: 1, 2, 3 or 4, not $scale" >&2; exit 2 ;; esac
case "$tv" in "" | Off | On288 | On240 | OnOther) ;; *) echo "--tv: Off, On288, On240 or OnOther, not $tv" >&2; exit 2 ;; esac

tools/build-handheld.sh
tools/build-virtual-handheld.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built $virtual; no display here (DISPLAY or WAYLAND_DISPLAY), so no window opens." >&2
  exit 0
fi

# Sound to the desktop's sound server (PulseAudio, or PipeWire's service for
# it) where there is one, else none.
audio=(-audiodev "none,id=snd0")
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
  audio=(-audiodev "pa,id=snd0")
fi
append="console=ttyAMA0 console=tty0 rdinit=/init quiet vt.global_cursor_default=0 logo.nologo"
append+=" fbcon=font:VGA8x8 vh.case=window${tv:+ vh.tv=$tv}"
title="QUORVAN virtual handheld"

# QEMU's SDL window draws the screen stretched to the window's size; with
# nearest-pixel scaling a whole multiple gives crisp square blocks. (Its GTK
# window smooths the pixels when zoomed.)
SDL_RENDER_SCALE_QUALITY=nearest qemu-system-arm -M versatilepb -m 128 -no-reboot \
  -kernel "$virtual/zImage" -dtb "$virtual/handheld-screen.dtb" -initrd "$virtual/initramfs.cpio.gz" \
  -append "$append" -serial stdio -monitor none -display sdl -name "$title" "${audio[@]}" &
qemu=$!
trap 'kill "$qemu" 2>/dev/null || true' INT TERM

# The window opens at the screen's size and takes it again whenever the guest
# sets its mode, which it does once early in the boot: from then on it is
# 320 x 240, and it is made the scaled size.
if [ "$scale" != 1 ]; then
  for _ in $(seq 300); do
    window=$(xdotool search --name "^QEMU \\($title-0\\)" 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ] && xdotool getwindowgeometry "$window" 2>/dev/null | grep -q 'Geometry: 320x240'; then
      xdotool windowsize "$window" $((320 * scale)) $((240 * scale))
      break
    fi
    kill -0 "$qemu" 2>/dev/null || break
    sleep 0.1
  done
fi
wait "$qemu"
