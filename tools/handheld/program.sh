# shellcheck shell=bash disable=SC2154 # its variables are set by tools/build-handheld.sh
# The intro itself, through CMake with the handheld toolchain file, stripped
# into quorvan.gpe. Sourced by tools/build-handheld.sh, after the libraries.

# --- the intro ----------------------------------------------------------------
intro_build="$out/intro"
cmake -S "$root" -B "$intro_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-gp2x.cmake" \
  -DINTRO_GP2X_DIR="$out" -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF \
  -DCMAKE_BUILD_TYPE=Release >"$out/intro-configure.log" || { cat "$out/intro-configure.log" >&2; exit 1; }
# CMake does not see the libraries that the compiler wrapper links: relink
# when one of them has changed.
libs_key=$(cat "$sysroot"/lib/*.a | sha256sum | cut -d' ' -f1)
if [ "$(cat "$intro_build/libraries.key" 2>/dev/null)" != "$libs_key" ]; then
  rm -f "$intro_build/intro"
  echo "$libs_key" >"$intro_build/libraries.key"
fi
cmake --build "$intro_build" -j"$jobs" --target intro
llvm-strip-14 -o "$out/quorvan.gpe.tmp" "$intro_build/intro"
# lld always marks ARM programs EABI version 5; this one is old-ABI (GNU as
# writes 0x600 for it: soft float, no EABI version). The 2.4 kernel reads
# nothing there, but file and readelf would name the wrong ABI.
printf '\x00\x06\x00\x00' | dd of="$out/quorvan.gpe.tmp" bs=1 seek=36 conv=notrunc status=none
mv "$out/quorvan.gpe.tmp" "$out/quorvan.gpe"
echo "Built $out/quorvan.gpe"
