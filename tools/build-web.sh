#!/usr/bin/env bash
# Builds the intro for a web browser with Debian's emscripten:
#   build-web/index.html + intro.js + intro.wasm   (served over HTTP)
#   build-web/intro.html                           (one file, also from disk)
# SDL 1.2 and libmikmod come from pinned Debian source packages; everything
# fetched or built is kept under build-web/, so a second run fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-web

SDL_VERSION=1.2.15+dfsg2-8
SDL_DSC_SHA256=ff6cf187235703226f91af9d636255c5d7141bf1a693aa37293ceeb11430cc33
MIKMOD_VERSION=3.3.11.1-7
MIKMOD_DSC_SHA256=6acc4054c131c29492ca5e7b446185003e2870bc9b715df8bb484002a2722e92

tools/install-deps.sh web

# Debian's emscripten finds its JavaScript modules (acorn) there, whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Its cache is a frozen, prebuilt one: pointing EM_CACHE elsewhere breaks the build.
unset EM_CACHE

jobs=$(nproc)
sdl_src=$(tools/debian-source.sh "$out/cache" libsdl1.2 "$SDL_VERSION" "$SDL_DSC_SHA256")
mikmod_src=$(tools/debian-source.sh "$out/cache" libmikmod "$MIKMOD_VERSION" "$MIKMOD_DSC_SHA256")

# libmikmod with its own CMake files: the software mixer and the loaders, no
# sound drivers (the program brings its own), no threads, no SIMD. Its one
# library target comes out static here, as emscripten links only statically.
mikmod_prefix=$out/deps/libmikmod
if [ ! -f "$mikmod_prefix/lib/libmikmod.a" ] || [ "$mikmod_src/.unpacked" -nt "$mikmod_prefix/lib/libmikmod.a" ]; then
  emcmake cmake -S "$mikmod_src" -B "$out/deps/libmikmod-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$mikmod_prefix" -Wno-dev -DENABLE_STATIC=0 \
    -DENABLE_THREADS=0 -DENABLE_SIMD=0 -DENABLE_DL=0 -DENABLE_ALSA=0 -DENABLE_OSS=0 -DENABLE_PULSE=0 \
    -DENABLE_ESD=0 -DENABLE_NAS=0 -DENABLE_AF=0 -DENABLE_SNDIO=0 -DENABLE_SUNAUDIO=0 -DENABLE_AIX=0 \
    -DENABLE_HPUX=0 -DENABLE_OPENAL=0 -DENABLE_SDL=0 -DENABLE_STDOUT=0 -DENABLE_PIPE=0 \
    -DENABLE_AIFF=0 -DENABLE_WAV=0 -DENABLE_RAW=0 -DENABLE_DOC=0 >/dev/null
  cmake --build "$out/deps/libmikmod-build" -j"$jobs" --target install >/dev/null
fi

emcmake cmake -S . -B "$out/cmake" -DINTRO_PLATFORM=web -DCMAKE_BUILD_TYPE=Release \
  -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF \
  -DINTRO_WEB_SDL_SOURCE="$sdl_src" -DINTRO_WEB_MIKMOD_PREFIX="$mikmod_prefix" \
  -DINTRO_WEB_OUTPUT_DIR="$out" >/dev/null
cmake --build "$out/cmake" -j"$jobs"

for f in index.html intro.js intro.wasm intro.html; do
  [ -s "$out/$f" ] || { echo "build-web.sh: $out/$f was not made" >&2; exit 1; }
done
echo "Built $out: index.html intro.js intro.wasm, and the single file intro.html"
