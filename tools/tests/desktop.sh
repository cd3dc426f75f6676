#!/usr/bin/env bash
# The desktop leg of the tests: the house style (tools/check-style.sh), the
# whole suite built into build-tests (with the browser page's tests, so the
# page is built first), and the handheld
# build of the same code compiled on the desktop, which must build on every
# change even where it cannot run. The virtual handheld's cases have a leg of
# their own (tools/tests/virtual-handheld.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

# The house style first: it takes seconds and names the command that mends it.
tools/check-style.sh
cmake -S . -B build-tests -DINTRO_PLATFORM=desktop -DINTRO_WEB_TESTS=ON
cmake --build build-tests -j"$(nproc)"
cmake -S . -B build-handheld -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF
cmake --build build-handheld -j"$(nproc)"
tools/build-web.sh
ctest --test-dir build-tests --output-on-failure -j"$(nproc)" -LE virtual-handheld
