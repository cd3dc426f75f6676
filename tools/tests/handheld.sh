#!/usr/bin/env bash
# The handheld leg of the tests: builds build-gp2x/quorvan.gpe and its zip
# (tools/build-handheld.sh), builds the checks of tests/handheld with the same
# static old-ABI toolchain and runs them under qemu's ARMv4T model (ti925t),
# against the desktop build's frames and music.
#   tools/tests/handheld.sh [DESKTOP_BUILD]   (default build-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."

desktop=$(realpath -m "${1:-build-tests}")
out=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
jobs=$(nproc)

tools/build-handheld.sh
# The desktop side of the comparisons.
cmake --build "$desktop" -j"$jobs" --target handheld_checks
cmake -S . -B "$out/checks" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-gp2x.cmake" -DINTRO_GP2X_DIR="$out" \
  -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF -DINTRO_BUILD_HANDHELD_CHECKS=ON \
  -DINTRO_DESKTOP_CHECKS="$desktop/tests/handheld/handheld_checks" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/checks" -j"$jobs"
ctest --test-dir "$out/checks" --output-on-failure -j"$jobs"
