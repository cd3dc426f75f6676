#!/usr/bin/env bash
# Boots the virtual handheld in a QEMU window: the very program that goes on
# the SD card (build-gp2x/quorvan.gpe), on an ARM Linux kernel, drawn on its
# framebuffer and played through its sound device. The keyboard is the pad:
# arrows are the directions, Escape is Select, which starts the stand-in game
# (it prints what it was started as on the screen). Closing the window ends it.
#   tools/run-virtual-handheld.sh
# The guest's console is the screen: the program's lines appear there once
# it has handed over; the kernel's few messages go to the terminal as well.
set -euo pipefail
cd "$(dirname "$0")/.."
gp2x=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
virtual="$gp2x/virtual"

tools/build-handheld.sh
tools/build-virtual-handheld.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built $virtual; no display here (DISPLAY or WAYLAND_DISPLAY), so no window opens." >&2
  exit 0
fi

# QEMU's own window, GTK where it has it, else SDL.
display=sdl
qemu-system-arm -display help 2>/dev/null | grep -qx gtk && display=gtk
# Sound to the desktop's sound server (PulseAudio, or PipeWire's service for
# it) where there is one, else none.
audio=(-audiodev none,id=snd0)
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
  audio=(-audiodev pa,id=snd0)
fi

# The console on the screen too, after the serial line: the stand-in game's
# words appear in the window once the intro has handed over.
exec qemu-system-arm -M versatilepb -m 128 -no-reboot \
  -kernel "$virtual/zImage" -dtb "$virtual/versatile-pb.dtb" -initrd "$virtual/initramfs.cpio.gz" \
  -append "console=ttyAMA0 console=tty0 rdinit=/init quiet vt.global_cursor_default=0 logo.nologo vh.case=window" \
  -serial stdio -monitor none -display "$display" -name "QUORVAN virtual handheld" "${audio[@]}"
