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

# The fuzz harnesses of the maker's tools (tests/fuzz/, clang's libFuzzer
# under the same sanitizers): every committed corpus replayed, then each
# harness fuzzed for 20 seconds. A crash, leak, timeout or out-of-memory
# fails the leg; the input is kept in build-fuzz/fuzz-work/NAME/artifacts/.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DINTRO_BUILD_TESTS=OFF \
  -DINTRO_BUILD_TOOLS=ON -DINTRO_FUZZ_SECONDS=20
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
ctest --test-dir build-fuzz --output-on-failure -j"$(nproc)" -L fuzz
