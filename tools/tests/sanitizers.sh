#!/usr/bin/env bash
# The whole test suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-sanitize -DINTRO_SANITIZE=ON -DINTRO_BUILD_TOOLS=ON
cmake --build build-sanitize -j"$(nproc)"
# The end-to-end runs preload the pad injector, which is not instrumented.
# Leaks are left to the valgrind run, which can tell the libraries' own
# (SDL, libmikmod and their sound back-ends) from the program's.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
