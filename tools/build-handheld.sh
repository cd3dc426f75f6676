#!/usr/bin/env bash
# Builds the intro for the handheld's stock firmware (Linux 2.4 on an
# ARM920T, old-ABI programs only): one statically linked ARMv4T program,
# build-gp2x/quorvan.gpe, and build-gp2x/quorvan-gp2x.zip, what goes on the
# SD card beside the game.
#
# Nothing of the build machine's C library ends up in it: every library is
# built here from a pinned Debian source package (the C library, the
# compiler's runtime, the maths, SDL 1.2 and libmikmod) with Debian's clang,
# lld and GNU as, against the C++ library's headers alone. Everything lives
# under the build folder: sources in cache/, the built libraries in sysroot/,
# and each step leaves a stamp, so that a rebuild fetches and rebuilds nothing.
#   INTRO_GP2X_BUILD_DIR   build folder (default build-gp2x)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
cache="$out/cache"
tc="$out/toolchain"      # compiler and assembler wrappers
sysroot="$out/sysroot"   # the target's headers and static libraries
work="$out/work"         # build trees of the libraries
stamps="$out/stamps"
jobs=$(nproc)

# The Debian source packages, pinned to a version and the SHA-256 of its .dsc.
DIETLIBC=(dietlibc 0.34~cvs20160606-14 6701ba33a260a9b208c9051ff9e39bcf3cd3300ab555074077bd370e68fdc521)
MUSL=(musl 1.2.3-1 243a7462e9c751da662c4c61d4c96b6318c796ba302b72f6cdf74ea5427a9b4f)
LLVM=(llvm-toolchain-14 1:14.0.6-12 5a8be914a6df7cbf5b7e10f6b1f211b8cf45994665109a73a172040193191921)
SDL=(libsdl1.2 1.2.15+dfsg2-8 ff6cf187235703226f91af9d636255c5d7141bf1a693aa37293ceeb11430cc33)
MIKMOD=(libmikmod 3.3.11.1-7 6acc4054c131c29492ca5e7b446185003e2870bc9b715df8bb484002a2722e92)

tools/install-deps.sh handheld

mkdir -p "$tc" "$sysroot/include" "$sysroot/lib" "$work" "$stamps"

parts="$root/tools/handheld"
# shellcheck source=tools/handheld/steps.sh
source "$parts/steps.sh"      # stamps, fetching a pinned source
# shellcheck source=tools/handheld/toolchain.sh
source "$parts/toolchain.sh"  # the compiler wrappers
# shellcheck source=tools/handheld/libraries.sh
source "$parts/libraries.sh"  # the C library, the runtime, maths, C++, libmikmod, SDL
# shellcheck source=tools/handheld/program.sh
source "$parts/program.sh"    # build-gp2x/quorvan.gpe
# shellcheck source=tools/handheld/zip.sh
source "$parts/zip.sh"        # build-gp2x/quorvan-gp2x.zip
