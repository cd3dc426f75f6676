# shellcheck shell=bash disable=SC2154 # its variables are set by tools/build-handheld.sh
# Every library of the program, from its pinned Debian source: kernel
# headers, the C library, the compiler runtime, maths, C++, libmikmod, SDL.
# Sourced by tools/build-handheld.sh, after the toolchain.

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
  top=$(basename "${dsc%-*}")  # llvm-toolchain-14_14.0.6 for the pinned 1:14.0.6-12
  tar -xJf "${dsc%-*}.orig.tar.xz" -C "$d" --strip-components=1 \
    "$top/compiler-rt/lib/builtins" "$top/compiler-rt/LICENSE.TXT"
  b="$d/compiler-rt/lib/builtins"
  skip=" atomic.c atomic_flag_clear.c atomic_flag_clear_explicit.c atomic_flag_test_and_set.c atomic_flag_test_and_set_explicit.c atomic_signal_fence.c atomic_thread_fence.c emutls.c enable_execute_stack.c gcc_personality_v0.c clear_cache.c cpu_model.c os_version_check.c trampoline_setup.c eprintf.c apple_versioning.c "
  # shellcheck disable=SC2016 # expanded by the inner sh
  for f in "$b"/*.c; do
    n=$(basename "$f")
    [[ $skip == *" $n "* ]] && continue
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
  # shellcheck disable=SC2016 # expanded by the inner sh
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
  # Linked before the C library, so its memcpy is the program's.
  "$tc/gp2x-cc" -c "$root/src/handheld_runtime/memcpy.S" -o "$d/memcpy.o"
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
if needs sdl "${SDL[@]}" "$(files_key "${sdl_files[@]}")" 5; then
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
  # Nor does it need a console keyboard: stock fbcon refuses video when it
  # cannot open one (a system without virtual terminals), and the intro would
  # skip itself. Without one it sets the mode and reads no keys.
  perl -0pi -e 's|if \( FB_OpenKeyboard\(this\) < 0 \) \{\n\t\tFB_VideoQuit\(this\);\n\t\treturn\(-1\);\n\t\}|FB_OpenKeyboard(this); /* no console keyboard: go on without one */|' \
    "$d/src/src/video/fbcon/SDL_fbvideo.c"
  grep -q 'no console keyboard: go on without one' "$d/src/src/video/fbcon/SDL_fbvideo.c"
  perl -0pi -e 's|(ioctl\(keyboard_fd, VT_LOCKSWITCH, 1\);\n\t\}\n)\treturn\(keyboard_fd\);|$1\treturn(keyboard_fd >= 0 ? keyboard_fd : 0); /* no console keyboard */|' \
    "$d/src/src/video/fbcon/SDL_fbevents.c"
  grep -q 'return(keyboard_fd >= 0 ? keyboard_fd : 0); /\* no console keyboard' "$d/src/src/video/fbcon/SDL_fbevents.c"
  # Its shutdown clears the screen and restores the saved mode and palette
  # only in the console's graphics mode, which needs the console keyboard:
  # without one the game would start on the intro's last frame. It does both
  # then too, once a display has been opened (the screen exists).
  perl -0pi -e 's|(this->screen->pixels && )FB_InGraphicsMode\(this\)( \) \{)|$1(FB_InGraphicsMode(this) \|\| keyboard_fd < 0) /* no console keyboard: clear too */$2|;
    s|if \( FB_InGraphicsMode\(this\) \) \{(\n\t\t\tFB_RestorePalette\(this\);)|if ( FB_InGraphicsMode(this) \|\| (keyboard_fd < 0 \&\& this->screen) ) { /* no console keyboard: restore too */$1|' \
    "$d/src/src/video/fbcon/SDL_fbvideo.c"
  [ "$(grep -c 'no console keyboard: clear too\|no console keyboard: restore too' "$d/src/src/video/fbcon/SDL_fbvideo.c")" = 2 ]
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
  done_step sdl "${SDL[@]}" "$(files_key "${sdl_files[@]}")" 5
fi
