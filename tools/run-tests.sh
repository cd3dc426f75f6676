#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
cmake -S . -B build-tests -DINTRO_PLATFORM=desktop -DINTRO_WEB_TESTS=ON
cmake --build build-tests -j"$(nproc)"
# The handheld build must compile on every change, even where it cannot run.
cmake -S . -B build-handheld -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF
cmake --build build-handheld -j"$(nproc)"
# The browser page, for the web tests.
tools/build-web.sh
# The virtual handheld has a leg of its own, below.
ctest --test-dir build-tests --output-on-failure -j"$(nproc)" -LE virtual-handheld
# Once more under the sanitizers, one full run under valgrind, then for ARM.
tools/run-sanitizer-tests.sh
tools/run-valgrind.sh build-tests
tools/run-arm-tests.sh
# The handheld's static old-ABI program, its zip, and its checks under ARMv4T emulation.
tools/run-handheld-tests.sh build-tests
# The same program on an ARM kernel in a virtual machine: frames, sound, hand-over.
tools/run-virtual-handheld-tests.sh build-tests
