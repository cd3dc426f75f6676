#!/usr/bin/env bash
# The handheld leg of the tests: builds build-gp2x/quorvan.gpe and its zip
# (tools/build-handheld.sh), builds the checks of tests/handheld with the same
# static old-ABI toolchain and runs them under qemu's ARMv4T model (ti925t),
# against the desktop build's frames and music; the ARM920T cycle model
# (tools/handheld/cycle-model) measures a frame's cycles and looks for
# unaligned accesses.
#   tools/tests/handheld.sh [DESKTOP_BUILD]   (default build-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."

desktop=$(realpath -m "${1:-build-tests}")
out=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
jobs=$(nproc)

tools/build-handheld.sh
# The ARM920T cycle model and Debian's cache plugin, for Debian's dynamic qemu-arm.
models=$(tools/handheld/cycle-model/build.sh "$out")
# The desktop side of the comparisons.
cmake --build "$desktop" -j"$jobs" --target handheld_checks
cmake -S . -B "$out/checks" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-gp2x.cmake" -DINTRO_GP2X_DIR="$out" \
  -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF -DINTRO_BUILD_HANDHELD_CHECKS=ON \
  -DINTRO_DESKTOP_CHECKS="$desktop/tests/handheld/handheld_checks" -DINTRO_CYCLE_MODELS="$models" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
# CMake does not see the libraries that the compiler wrapper links: relink
# the checks when one of them has changed.
libs_key=$(cat "$out"/sysroot/lib/*.a | sha256sum | cut -d' ' -f1)
if [ "$(cat "$out/checks/libraries.key" 2>/dev/null)" != "$libs_key" ]; then
  find "$out/checks/tests/handheld" -maxdepth 1 -type f -name 'handheld_checks*' -delete
  echo "$libs_key" >"$out/checks/libraries.key"
fi
cmake --build "$out/checks" -j"$jobs"
status=0
ctest --test-dir "$out/checks" --output-on-failure -j"$jobs" || status=$?
# The cycle model's figures, passed or failed: the calibration, the average
# frame, the worst frame at each setting.
grep -h -e '^32-to-16-bit framebuffer routine' -e '^the densest' -e '^[a-z]*/[a-z-]* frames=' \
  -e '^worst frame at the calibrated setting' "$out/checks/Testing/Temporary/LastTest.log" || true
grep -h -A1 '^frame with music at the pessimistic setting' "$out/checks/Testing/Temporary/LastTest.log" || true
exit $status
