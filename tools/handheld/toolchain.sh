# shellcheck shell=bash disable=SC2154 # its variables are set by tools/build-handheld.sh
# The compiler wrappers for old-ABI ARMv4T code. Sourced by
# tools/build-handheld.sh; sets tc_key, which goes into every stamp.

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
# shellcheck disable=SC2034 # read by steps.sh
tc_key=$(cat "$tc"/* | sha256sum | cut -d' ' -f1)
