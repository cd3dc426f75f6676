#!/usr/bin/env bash
# The virtual handheld's leg of the tests: builds the handheld program
# (tools/build-handheld.sh), the ARM kernel and the initramfs
# (tools/build-virtual-handheld.sh), and runs the cases of
# tests/virtual_handheld (CTest label virtual-handheld) in the desktop build,
# whose frames and music they are compared with.
#   tools/tests/virtual-handheld.sh [DESKTOP_BUILD]   (default build-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."

desktop=$(realpath -m "${1:-build-tests}")
gp2x=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
jobs=$(nproc)

tools/build-handheld.sh
tools/build-virtual-handheld.sh
cmake -S . -B "$desktop" -DINTRO_VIRTUAL_HANDHELD="$gp2x/virtual" >/dev/null
cmake --build "$desktop" -j"$jobs" --target vh_frame_match intro-capture
# Each case is one QEMU with one emulated core: a few at once.
ctest --test-dir "$desktop" --output-on-failure -L virtual-handheld -j"$(( jobs < 4 ? jobs : 4 ))"
