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

# needs NAME KEY...: true when NAME must be (re)built, i.e. its stamp does not
# hold the same key (the pins and the project files that go into it, and the
# compiler wrappers, whose flags go into everything).
step_key() { printf '%s\n' "$tc_key" "$@" | sha256sum | cut -d' ' -f1; }
needs() {
  local name=$1; shift
  [ "$(cat "$stamps/$name" 2>/dev/null)" != "$(step_key "$@")" ]
}
done_step() {
  local name=$1; shift
  step_key "$@" >"$stamps/$name"
}
files_key() { cat "$@" | sha256sum | cut -d' ' -f1; }

# --- compiler wrappers -------------------------------------------------------
# Old ABI (APCS, swi 0x900000+n): -mabi=apcs-gnu, or clang makes AAPCS code
# even for this triple. Debian's clang builds PIE by default.
TARGET_FLAGS="--target=armv4t-unknown-linux-gnu -mabi=apcs-gnu -mcpu=arm920t -marm -mfloat-abi=soft -fno-pic -fno-pie"
clang_dir=$(clang-14 -print-resource-dir)
write_wrappers() {
  # clang runs GNU as for the C library's pre-UAL assembly (-fno-integrated-as).
  cat >"$tc/as" <<EOF
#!/bin/sh
exec arm-linux-gnueabi-as -meabi=gnu "\$@"
EOF
  # The bare compiler for the target, for building the C library itself.
  cat >"$tc/gp2x-clang" <<EOF
#!/bin/sh
exec clang-14 $TARGET_FLAGS -B"$tc" "\$@"
EOF
  # The compilers against the built C library. Linking adds the start code,
  # the runtime glue and the libraries; main is wrapped so that the glue
  # runs the static constructors first.
  local mode
  for mode in cc c++; do
    local drv=clang-14 extra_inc="" extra_flags=""
    if [ $mode = c++ ]; then
      drv=clang++-14
      extra_inc="-isystem $sysroot/include/c++ -isystem $sysroot/include/c++/arm-linux-gnueabi"
      # C++11 and later include C99's library, which dietlibc's headers hide
      # under __STRICT_ANSI__ (-std=c++17).
      extra_flags="-fno-exceptions -fno-rtti -fno-threadsafe-statics -U__STRICT_ANSI__"
    fi
    cat >"$tc/gp2x-$mode" <<EOF
#!/bin/sh
link=1
for a in "\$@"; do
  case "\$a" in -c|-E|-S|-M|-MM) link=0 ;; esac
done
set -- $TARGET_FLAGS -B"$tc" -nostdinc $extra_flags $extra_inc -isystem "$clang_dir/include" -isystem "$sysroot/include" -idirafter "$sysroot/kernel" -D__dietlibc__ "\$@"
if [ \$link = 1 ]; then
  exec $drv "\$@" -Wno-unused-command-line-argument -fuse-ld=lld -static -nostdlib -Wl,-z,norelro -Wl,--no-rosegment -Wl,-z,max-page-size=4096 \\
    -Wl,--wrap=main -Wl,-T,"$sysroot/lib/ctors.ld" "$sysroot/lib/start.o" -L"$sysroot/lib" -lgp2xrt -lm -lmuslm -lc -lclang_rt.builtins
fi
exec $drv "\$@"
EOF
  done
  chmod +x "$tc/as" "$tc/gp2x-clang" "$tc/gp2x-cc" "$tc/gp2x-c++"
}
write_wrappers
tc_key=$(cat "$tc"/* | sha256sum | cut -d' ' -f1)

fetch() { tools/debian-source.sh "$@" 2>"$out/fetch.log" || { cat "$out/fetch.log" >&2; exit 1; }; }

# --- kernel headers ---------------------------------------------------------
# SDL's fbcon, OSS and joystick code need a few Linux headers; only the
# kernel's own go into the sysroot (never the build machine's C library).
if needs kernel-headers 1; then
  rm -rf "$sysroot/kernel"
  mkdir -p "$sysroot/kernel"
  for d in linux asm asm-generic mtd; do
    cp -a "/usr/arm-linux-gnueabi/include/$d" "$sysroot/kernel/"
  done
  done_step kernel-headers 1
fi

# --- C library: dietlibc ----------------------------------------------------
# Its Debian tarball is no longer served: the upstream tarball is checked
# against the pinned .dsc and built as it is, with the settings below.
if needs dietlibc "${DIETLIBC[@]}" 2; then
  src=$(fetch --orig-only "$cache" "${DIETLIBC[@]}")
  d="$work/dietlibc"
  rm -rf "$d"
  cp -a "$src" "$d"
  # No TLS (set_tls needs Linux 2.6.12), no per-thread errno (one thread), no
  # stack protector and no valgrind probe: plain start code that calls main.
  sed -i -e 's|^#define WANT_THREAD_SAFE|/* & */|' -e 's|^#define WANT_TLS|/* & */|' \
    -e 's|^#define WANT_SSP|/* & */|' -e 's|^#define WANT_VALGRIND_SUPPORT|/* & */|' \
    -e 's|^#define WANT_SYSENTER|/* & */|' "$d/dietfeatures.h"
  # GNU as on ARM spells symbol types with %, not @.
  sed -i 's|,@function|,%function|' "$d/dietuglyweaks.h"
  # Argument counts the ARM syscall table lacks (both take fewer than five).
  printf '#define __ARGS_getrandom\t\t0\n#define __ARGS_memfd_create\t\t0\n' >"$d/arm/args-extra.h"
  sed -i 's|^#define __ARGS_finit_module.*|&\n#include "args-extra.h"|' "$d/arm/syscalls.h"
  make -C "$d" -j"$jobs" ARCH=arm CC="$tc/gp2x-clang" CROSS= \
    EXTRACFLAGS="-fno-integrated-as -Wno-unused-command-line-argument" \
    bin-arm/start.o bin-arm/dietlibc.a bin-arm/libm.a >"$out/dietlibc.log" 2>&1 ||
    { tail -30 "$out/dietlibc.log" >&2; exit 1; }
  rm -rf "$sysroot/include"
  cp -a "$d/include" "$sysroot/include"
  cp "$d/bin-arm/start.o" "$sysroot/lib/start.o"
  cp "$d/bin-arm/dietlibc.a" "$sysroot/lib/libc.a"
  cp "$d/bin-arm/libm.a" "$sysroot/lib/libm.a"
  cp "$d/COPYING" "$sysroot/COPYING.dietlibc"
  done_step dietlibc "${DIETLIBC[@]}" 2
fi

# --- compiler runtime: compiler-rt's builtins ---------------------------------
# Only compiler-rt/lib/builtins of the large LLVM source is unpacked, and only
# its generic C files are built: no __aeabi_* names (not used by this ABI), no
# ARMv5 instructions. Left out: what needs threads, unwinding, or another OS.
if needs builtins "${LLVM[@]}" 2; then
  dsc=$(fetch --no-unpack "$cache" "${LLVM[@]}")
  d="$work/builtins"
  rm -rf "$d"
  mkdir -p "$d/obj"
  tar -xJf "$(dirname "$dsc")/llvm-toolchain-14_14.0.6.orig.tar.xz" -C "$d" --strip-components=1 \
    llvm-toolchain-14_14.0.6/compiler-rt/lib/builtins llvm-toolchain-14_14.0.6/compiler-rt/LICENSE.TXT
  b="$d/compiler-rt/lib/builtins"
  skip=" atomic.c atomic_flag_clear.c atomic_flag_clear_explicit.c atomic_flag_test_and_set.c atomic_flag_test_and_set_explicit.c atomic_signal_fence.c atomic_thread_fence.c emutls.c enable_execute_stack.c gcc_personality_v0.c clear_cache.c cpu_model.c os_version_check.c trampoline_setup.c eprintf.c apple_versioning.c "
  objs=()
  for f in "$b"/*.c; do
    n=$(basename "$f")
    [[ $skip == *" $n "* ]] && continue
    objs+=("$d/obj/${n%.c}.o")
    echo "$f"
  done | xargs -P"$jobs" -I{} sh -c '"$0" -O2 -c "$1" -o "$2/obj/$(basename "${1%.c}").o"' "$tc/gp2x-cc" {} "$d" \
    >"$out/builtins.log" 2>&1 || { tail -30 "$out/builtins.log" >&2; exit 1; }
  rm -f "$sysroot/lib/libclang_rt.builtins.a"
  llvm-ar-14 rcs "$sysroot/lib/libclang_rt.builtins.a" "$d"/obj/*.o
  cp "$d/compiler-rt/LICENSE.TXT" "$sysroot/COPYING.compiler-rt"
  done_step builtins "${LLVM[@]}" 2
fi

# --- maths: musl's portable src/math and src/fenv -----------------------------
# dietlibc's ARM maths lacks sin, sqrt, exp and fminf; musl's portable C
# versions fill the gaps. They are built against musl's own headers and
# linked after dietlibc's libm, so they serve only what that lacks.
if needs muslm "${MUSL[@]}" 2; then
  src=$(fetch "$cache" "${MUSL[@]}")
  d="$work/musl-math"
  rm -rf "$d"
  mkdir -p "$d/include/bits" "$d/obj"
  sed -f "$src/tools/mkalltypes.sed" "$src/arch/arm/bits/alltypes.h.in" "$src/include/alltypes.h.in" \
    >"$d/include/bits/alltypes.h"
  cp "$src/arch/arm/bits/syscall.h.in" "$d/include/bits/syscall.h"
  for f in "$src"/src/math/*.c "$src"/src/fenv/*.c; do echo "$f"; done |
    xargs -P"$jobs" -I{} sh -c '"$0" -std=c99 -D_XOPEN_SOURCE=700 -nostdinc -ffreestanding -O2 \
      -I"$2/arch/arm" -I"$2/arch/generic" -I"$3/include" -I"$2/src/include" -I"$2/src/internal" -I"$2/include" \
      -isystem "$4/include" -Wno-unused-command-line-argument -Wno-shift-op-parentheses -Wno-bitwise-op-parentheses \
      -c "$1" -o "$3/obj/$(basename "$(dirname "$1")")_$(basename "${1%.c}").o"' \
      "$tc/gp2x-clang" {} "$src" "$d" "$clang_dir" >"$out/muslm.log" 2>&1 ||
    { tail -30 "$out/muslm.log" >&2; exit 1; }
  rm -f "$sysroot/lib/libmuslm.a"
  llvm-ar-14 rcs "$sysroot/lib/libmuslm.a" "$d"/obj/*.o
  cp "$src/COPYRIGHT" "$sysroot/COPYING.musl"
  done_step muslm "${MUSL[@]}" 2
fi

# --- C++: the C++ library's headers, and the runtime glue ----------------------
# Header-only use of libstdc++ 12: its configuration is the armel one with
# what dietlibc and a one-thread program lack turned off.
if needs cxx-headers 4; then
  rm -rf "$sysroot/include/c++"
  cp -a /usr/arm-linux-gnueabi/include/c++/12 "$sysroot/include/c++"
  cfg="$sysroot/include/c++/arm-linux-gnueabi/bits/c++config.h"
  sed -i -e 's|^#define _GLIBCXX_HAVE_TLS 1|/* no TLS before Linux 2.6 */|' \
    -e 's|^#define _GLIBCXX_HAS_GTHREADS 1|/* one thread */|' \
    -e 's|^#define _GLIBCXX_HAVE_AT_QUICK_EXIT 1|/* not in dietlibc */|' \
    -e 's|^#define _GLIBCXX_HAVE_QUICK_EXIT 1|/* not in dietlibc */|' \
    -e 's|^#define _GLIBCXX_HAVE_ALIGNED_ALLOC 1|/* not in dietlibc */|' \
    -e 's|^#define _GLIBCXX11_USE_C99_STDLIB 1|/* dietlibc lacks _Exit */|' \
    -e 's|^#define _GLIBCXX11_USE_C99_MATH 1|/* dietlibc lacks the C99 classification macros */|' \
    -e 's|^#define _GLIBCXX_USE_C99_MATH_TR1 1|/* and float_t, double_t */|' "$cfg"
  # The GNU C library's version test, asked by the Linux settings: not glibc.
  sed -i 's|^#define _GLIBCXX_OS_DEFINES 1|&\n#ifndef __GLIBC_PREREQ\n#define __GLIBC_PREREQ(major, minor) 0\n#endif|' \
    "$sysroot/include/c++/arm-linux-gnueabi/bits/os_defines.h"
  done_step cxx-headers 4
fi
runtime_files=("$root"/src/handheld_runtime/*)
if needs runtime "$(files_key "${runtime_files[@]}")"; then
  d="$work/runtime"
  rm -rf "$d"
  mkdir -p "$d"
  "$tc/gp2x-cc" -O2 -Wall -Wextra -Werror -c "$root/src/handheld_runtime/start_hook.c" -o "$d/start_hook.o"
  "$tc/gp2x-c++" -std=c++17 -O2 -Wall -Wextra -Werror -c "$root/src/handheld_runtime/cxx_runtime.cpp" -o "$d/cxx_runtime.o"
  rm -f "$sysroot/lib/libgp2xrt.a"
  llvm-ar-14 rcs "$sysroot/lib/libgp2xrt.a" "$d"/*.o
  cp "$root/src/handheld_runtime/ctors.ld" "$sysroot/lib/ctors.ld"
  done_step runtime "$(files_key "${runtime_files[@]}")"
fi

# The libraries' own builds use the compilers above through configure.
cross_env=(CC="$tc/gp2x-cc" CXX="$tc/gp2x-c++" AR=llvm-ar-14 RANLIB=llvm-ranlib-14 STRIP=llvm-strip-14
  PKG_CONFIG_LIBDIR="$sysroot/usr/lib/pkgconfig" PKG_CONFIG_PATH= CFLAGS="-O2")

# --- libmikmod: OSS and the disk writer, no threads ---------------------------
if needs libmikmod "${MIKMOD[@]}" 1; then
  src=$(fetch "$cache" "${MIKMOD[@]}")
  d="$work/libmikmod"
  rm -rf "$d"
  mkdir -p "$d"
  (cd "$d" && env "${cross_env[@]}" "$src/configure" --host=arm-unknown-linux-gnu --prefix="$sysroot/usr" \
    --disable-shared --enable-static --disable-alldrv --enable-oss --enable-wav --enable-raw \
    --disable-threads --disable-dl --disable-simd &&
    make -j"$jobs" && make install) >"$out/libmikmod.log" 2>&1 || { tail -40 "$out/libmikmod.log" >&2; exit 1; }
  cp "$src/COPYING.LIB" "$sysroot/COPYING.libmikmod"
  done_step libmikmod "${MIKMOD[@]}" 1
fi

# --- SDL 1.2: fbcon and dummy video, disk and dummy audio, the pad -------------
# No threads (the intro has one), no loadable objects, no X11, and no OSS
# audio: the music reaches the sound device through libmikmod alone, and
# SDL's probe would open that device too. The pad driver
# (src/handheld_sdl) takes the place of the Linux joystick driver.
sdl_files=("$root"/src/handheld_sdl/*)
if needs sdl "${SDL[@]}" "$(files_key "${sdl_files[@]}")" 3; then
  src=$(fetch "$cache" "${SDL[@]}")
  d="$work/sdl"
  rm -rf "$d"
  mkdir -p "$d/build"
  cp -a "$src" "$d/src"
  cp "$root/src/handheld_sdl/pad_joystick.c" "$d/src/src/joystick/linux/SDL_sysjoystick.c"
  cp "$root/src/handheld_sdl/pad_joystick.h" "$d/src/src/joystick/linux/pad_joystick.h"
  # The handheld has no mouse: fbcon must not refuse to start without one
  # (stock SDL does unless SDL_NOMOUSE is set, and the intro sets nothing).
  sed -i 's|sdl_nomouse = SDL_getenv("SDL_NOMOUSE");|sdl_nomouse = "no mouse on the handheld";|' \
    "$d/src/src/video/fbcon/SDL_fbvideo.c"
  grep -q 'no mouse on the handheld' "$d/src/src/video/fbcon/SDL_fbvideo.c"
  (cd "$d/build" && env "${cross_env[@]}" "$d/src/configure" --host=arm-unknown-linux-gnu --prefix="$sysroot/usr" \
    --disable-shared --enable-static --disable-threads --disable-pthreads --disable-loadso --disable-cdrom \
    --disable-video-x11 --disable-dga --disable-video-dga --disable-video-directfb --disable-video-ps2gs \
    --disable-video-ps3 --disable-video-svga --disable-video-vgl --disable-video-wscons --disable-video-xbios \
    --disable-video-gem --disable-video-opengl --disable-video-photon --disable-video-cocoa --enable-video-fbcon \
    --enable-video-dummy --disable-input-tslib --disable-oss --disable-alsa --disable-esd --disable-pulseaudio \
    --disable-arts --disable-nas --enable-diskaudio --enable-dummyaudio --disable-nasm --disable-assembly \
    --disable-rpath --without-x &&
    make -j"$jobs" && make install) >"$out/sdl.log" 2>&1 || { tail -40 "$out/sdl.log" >&2; exit 1; }
  cp "$root/src/handheld_sdl/pad_joystick.h" "$sysroot/usr/include/SDL/pad_joystick.h"
  cp "$d/src/COPYING" "$sysroot/COPYING.SDL"
  done_step sdl "${SDL[@]}" "$(files_key "${sdl_files[@]}")" 3
fi

# --- the intro ----------------------------------------------------------------
intro_build="$out/intro"
cmake -S "$root" -B "$intro_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-gp2x.cmake" \
  -DINTRO_GP2X_DIR="$out" -DINTRO_PLATFORM=handheld -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF \
  -DCMAKE_BUILD_TYPE=Release >"$out/intro-configure.log" || { cat "$out/intro-configure.log" >&2; exit 1; }
cmake --build "$intro_build" -j"$jobs" --target intro
llvm-strip-14 -o "$out/quorvan.gpe.tmp" "$intro_build/intro"
# lld always marks ARM programs EABI version 5; this one is old-ABI (GNU as
# writes 0x600 for it: soft float, no EABI version). The 2.4 kernel reads
# nothing there, but file and readelf would name the wrong ABI.
printf '\x00\x06\x00\x00' | dd of="$out/quorvan.gpe.tmp" bs=1 seek=36 conv=notrunc status=none
mv "$out/quorvan.gpe.tmp" "$out/quorvan.gpe"
echo "Built $out/quorvan.gpe"

# --- the zip: the program, where it goes, the licences, the source -----------
# dietlibc's GPL makes the whole program GPL-2: it travels with its complete
# corresponding source (the project's files and the Debian sources used).
licences=("$root/LICENSE" "$sysroot"/COPYING.* /usr/share/doc/g++-12-arm-linux-gnueabi/copyright)
if needs zip "$(files_key "$out/quorvan.gpe" "$root/docs/quorvan-gp2x.txt" "${licences[@]}")" \
  "$(cd "$root" && git ls-files -s 2>/dev/null | sha256sum)" 1; then
  z="$work/zip"
  rm -rf "$z"
  mkdir -p "$z/quorvan/licences" "$z/source/debian-sources"
  cp "$out/quorvan.gpe" "$z/quorvan/quorvan.gpe"
  cp "$root/docs/quorvan-gp2x.txt" "$z/quorvan/README.txt"
  cp "$root/LICENSE" "$z/quorvan/licences/LICENSE"
  for f in "$sysroot"/COPYING.*; do cp "$f" "$z/quorvan/licences/"; done
  mv "$z/quorvan/licences/COPYING.compiler-rt" "$z/quorvan/licences/LICENSE.compiler-rt"
  cp /usr/share/doc/g++-12-arm-linux-gnueabi/copyright "$z/quorvan/licences/COPYING.libstdc++"
  # The project as committed (or, outside a git checkout, its source folders).
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" archive --format=tar --prefix=quorvan-intro/ HEAD | tar -x -C "$z/source"
  else
    mkdir -p "$z/source/quorvan-intro"
    cp -a "$root"/{CMakeLists.txt,LICENSE,README.md,assets,bench,cmake,docs,makers,src,tests,tools} "$z/source/quorvan-intro/"
  fi
  # The Debian sources: whole packages, and of LLVM only the builtins folder used.
  for p in DIETLIBC MUSL SDL MIKMOD; do
    declare -n pin=$p
    upver=${pin[1]#*:}
    cp "$cache/files/${pin[0]}_${upver}.dsc" "$cache/files/${pin[0]}_${upver%-*}".orig.tar.* \
      "$z/source/debian-sources/"
    cp "$cache/files/${pin[0]}_${upver}".debian.tar.* "$z/source/debian-sources/" 2>/dev/null || true
  done
  rm -f "$z/source/debian-sources/"*.asc
  cp "$cache/files/llvm-toolchain-14_14.0.6-12.dsc" "$z/source/debian-sources/"
  tar -C "$work/builtins" -cf - compiler-rt | xz -T0 >"$z/source/debian-sources/llvm-toolchain-14_14.0.6-compiler-rt-builtins.tar.xz"
  tar -C "$z/source" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cf - . |
    xz -T0 >"$z/quorvan/quorvan-gp2x-source.tar.xz"
  rm -f "$out/quorvan-gp2x.zip"
  (cd "$z" && TZ=UTC find quorvan -exec touch -d @315532800 {} + && zip -qrX "$out/quorvan-gp2x.zip" quorvan)
  done_step zip "$(files_key "$out/quorvan.gpe" "$root/docs/quorvan-gp2x.txt" "${licences[@]}")" \
    "$(cd "$root" && git ls-files -s 2>/dev/null | sha256sum)" 1
fi
echo "Built $out/quorvan-gp2x.zip"
