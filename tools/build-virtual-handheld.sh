#!/usr/bin/env bash
# Builds the virtual handheld: an ARM Linux kernel for QEMU's versatilepb
# machine that runs old-ABI programs, and an initramfs around BusyBox that
# stages the SD card the way the handheld's menu would and starts the
# handheld program (build-gp2x/quorvan.gpe) on that kernel.
#
# Everything comes from pinned Debian packages (the kernel's source, BusyBox
# for armel), each checked against its SHA-256, and lives under
# build-gp2x/virtual; each step leaves a stamp, so a second run builds nothing.
#   INTRO_GP2X_BUILD_DIR   the handheld's build folder (default build-gp2x)
#   INTRO_VH_JOBS          parallel jobs of the kernel build (default nproc)
#   --kernel-only          the kernel and BusyBox alone, which need nothing of
#                          the handheld's build (the test command builds them
#                          beside its other legs)
# Prints nothing on success but the steps it builds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
kernel_only=0
[ "${1:-}" = --kernel-only ] && kernel_only=1

gp2x=$(realpath -m "${INTRO_GP2X_BUILD_DIR:-build-gp2x}")
out="$gp2x/virtual"
cache="$out/cache"
stamps="$out/stamps"
jobs=${INTRO_VH_JOBS:-$(nproc)}

# Debian packages, pinned to a version and the SHA-256 of the .deb
# (tools/debian-binary.sh says when the archive no longer has one).
KERNEL=(linux-source-6.1 6.1.195-1 974572b78ac55c6f32067270b9e9cf5b59e39e998e561454dfffb530bcdb3b6f all)
BUSYBOX=(busybox-static 1:1.35.0-4+deb12u1+b1 061813bf602fdec8f81f07afd196a0e1b8ab0223fbbe9d7b4e003ee44130a60f armel)

# Built in, no modules: the framebuffer through the PL111's DRM driver with
# its fbdev emulation, the console on it, the AC'97 sound with OSS emulation
# (/dev/dsp), the keyboard as input events (the window's pad), devtmpfs and
# the initramfs. versatile_defconfig already has AEABI with OABI_COMPAT, so
# the old-ABI program and the EABI BusyBox run side by side.
KERNEL_OPTIONS=(DRM_FBDEV_EMULATION FRAMEBUFFER_CONSOLE VT VT_CONSOLE DEVTMPFS
  BLK_DEV_INITRD SOUND SND SND_ARMAACI SND_OSSEMUL SND_PCM_OSS SND_MIXER_OSS
  INPUT_EVDEV SERIO_AMBAKMI KEYBOARD_ATKBD DEVMEM)
# What the guest never uses is left out, which halves the build: networking,
# block devices and every file system but the initramfs, flash, cards, buses,
# modules and the kernel's debugging aids.
KERNEL_OMITTED=(MODULES NET NETDEVICES BLOCK BLK_DEV_RAM MTD MMC SPI I2C RTC_CLASS NEW_LEDS EXT2_FS VFAT_FS
  JFFS2_FS CRAMFS MINIX_FS ROMFS_FS NFS_FS NFSD PARTITION_ADVANCED SERIAL_8250 EEPROM_LEGACY SYSVIPC CMA
  LOGO DRM_PANEL_EDP INPUT_MOUSE INPUT_MOUSEDEV HID_SUPPORT USB_SUPPORT SECURITY CRYPTO MAGIC_SYSRQ
  DEBUG_FS FTRACE DEBUG_KERNEL)

tools/install-deps.sh virtual
mkdir -p "$cache" "$stamps"

step_key() { printf '%s\n' "$@" | sha256sum | cut -d' ' -f1; }
needs() { local name=$1; shift; [ "$(cat "$stamps/$name" 2>/dev/null)" != "$(step_key "$@")" ]; }
done_step() { local name=$1; shift; step_key "$@" >"$stamps/$name"; }

# fetch_deb NAME VERSION SHA256 ARCH: the checked .deb's path (the suite's
# current version of the same series where the archive no longer has the pin).
fetch_deb() { tools/debian-binary.sh "$cache" "$@"; }

# --- kernel -----------------------------------------------------------------
kernel_dir="$out/linux"
if needs kernel "${KERNEL[@]}" "${KERNEL_OPTIONS[@]}" "${KERNEL_OMITTED[@]}" 2; then
  echo "Building the ARM kernel (${KERNEL[0]} ${KERNEL[1]}) ..."
  deb=$(fetch_deb "${KERNEL[@]}")
  rm -rf "$kernel_dir" "$out/linux-deb"
  mkdir -p "$out/linux-deb"
  dpkg-deb -x "$deb" "$out/linux-deb"
  tar -xf "$out/linux-deb"/usr/src/linux-source-*.tar.xz -C "$out"
  mv "$out"/linux-source-6.1 "$kernel_dir"
  rm -rf "$out/linux-deb"
  kmake=(make -C "$kernel_dir" ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- -j"$jobs")
  (
    "${kmake[@]}" versatile_defconfig
    for o in "${KERNEL_OPTIONS[@]}"; do "$kernel_dir/scripts/config" --file "$kernel_dir/.config" -e "$o"; done
    for o in "${KERNEL_OMITTED[@]}"; do "$kernel_dir/scripts/config" --file "$kernel_dir/.config" -d "$o"; done
    "${kmake[@]}" olddefconfig
    for o in "${KERNEL_OPTIONS[@]}"; do
      grep -qx "CONFIG_$o=y" "$kernel_dir/.config" || { echo "CONFIG_$o is not built in" >&2; exit 1; }
    done
    "${kmake[@]}" zImage dtbs
  ) >"$out/kernel.log" 2>&1 || { tail -40 "$out/kernel.log" >&2; exit 1; }
  cp "$kernel_dir/arch/arm/boot/zImage" "$out/zImage"
  cp "$kernel_dir/arch/arm/boot/dts/versatile-pb.dtb" "$out/versatile-pb.dtb"
  # Only the outputs are kept: the tree is 1.5 GB once built.
  rm -rf "$kernel_dir"
  done_step kernel "${KERNEL[@]}" "${KERNEL_OPTIONS[@]}" "${KERNEL_OMITTED[@]}" 2
fi

# --- the board with the handheld's screen -------------------------------------
# The kernel's own description of the versatilepb board, with the panel of
# tools/virtual-handheld/handheld-screen.dts, compiled as the kernel compiles
# its device trees (its C preprocessor, then Debian's dtc).
screen_dts="$root/tools/virtual-handheld/handheld-screen.dts"
if needs dtb "${KERNEL[@]}" "$(sha256sum <"$screen_dts")" 1; then
  deb=$(fetch_deb "${KERNEL[@]}")
  dts="$out/dts"
  rm -rf "$dts"
  mkdir -p "$dts"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards './usr/src/linux-source-*.tar.xz' |
    tar -xJ -C "$dts" --strip-components=5 --wildcards '*/arch/arm/boot/dts/versatile-[ap]b.dts'
  cp "$screen_dts" "$dts/"
  arm-linux-gnueabi-gcc -E -nostdinc -undef -D__DTS__ -x assembler-with-cpp -P -I "$dts" \
    "$dts/handheld-screen.dts" -o "$dts/handheld-screen.pre.dts"
  # The warnings the kernel's own build leaves out for these files.
  dtc -I dts -O dtb -Wno-unit_address_vs_reg -Wno-simple_bus_reg -Wno-avoid_unnecessary_addr_size \
    -Wno-interrupt_provider -Wno-unique_unit_address -o "$out/handheld-screen.dtb" "$dts/handheld-screen.pre.dts"
  rm -rf "$dts"
  done_step dtb "${KERNEL[@]}" "$(sha256sum <"$screen_dts")" 1
fi

# --- BusyBox ----------------------------------------------------------------
if needs busybox "${BUSYBOX[@]}" 1; then
  deb=$(fetch_deb "${BUSYBOX[@]}")
  rm -rf "$out/busybox-deb"
  mkdir -p "$out/busybox-deb"
  dpkg-deb -x "$deb" "$out/busybox-deb"
  cp "$out/busybox-deb/bin/busybox" "$out/busybox"
  rm -rf "$out/busybox-deb"
  done_step busybox "${BUSYBOX[@]}" 1
fi

[ $kernel_only = 1 ] && exit 0

# --- guest programs -----------------------------------------------------------
# Built with the handheld's own toolchain (static, old ABI), as the firmware
# would run them: the stand-ins for the game and the menu, and the keyboard's
# translation into pad words.
guest_sources=("$root"/tools/virtual-handheld/*.c)
cc="$gp2x/toolchain/gp2x-cc"
[ -x "$cc" ] || { echo "$cc is missing: run tools/build-handheld.sh first" >&2; exit 1; }
if needs guest "$(cat "${guest_sources[@]}" "$cc" | sha256sum)" 1; then
  for src in "${guest_sources[@]}"; do
    # lld's note about blx on every link is no fault (docs/handheld.md).
    "$cc" -std=c99 -O2 -Wall -Wextra -Werror "$src" -o "$out/$(basename "${src%.c}")" 2>"$out/guest.log" ||
      { cat "$out/guest.log" >&2; exit 1; }
  done
  done_step guest "$(cat "${guest_sources[@]}" "$cc" | sha256sum)" 1
fi

# --- initramfs ----------------------------------------------------------------
# Rebuilt whenever the program, the guest's start script or a guest program
# changes (a few hundred milliseconds).
program="$gp2x/quorvan.gpe"
[ -f "$program" ] || { echo "$program is missing: run tools/build-handheld.sh first" >&2; exit 1; }
initramfs_inputs=("$program" "$out/busybox" "$root/tools/virtual-handheld/init.sh" "$out"/stand_in "$out"/keys_to_pad)
if needs initramfs "$(cat "${initramfs_inputs[@]}" | sha256sum)" 1; then
  tree="$out/initramfs"
  rm -rf "$tree"
  mkdir -p "$tree"/{bin,sbin,dev,proc,sys,tmp,mnt/sd/quorvan,usr/gp2x}
  cp "$out/busybox" "$tree/bin/busybox"
  # The other applets are linked by the guest's /init.
  ln -s busybox "$tree/bin/sh"
  cp "$root/tools/virtual-handheld/init.sh" "$tree/init"
  cp "$program" "$tree/mnt/sd/quorvan/quorvan.gpe"
  cp "$out/stand_in" "$tree/mnt/sd/quorvan/quorvan.gam"
  cp "$out/stand_in" "$tree/usr/gp2x/gp2xmenu"
  cp "$out/keys_to_pad" "$tree/bin/keys_to_pad"
  chmod 755 "$tree/init" "$tree/mnt/sd/quorvan/quorvan.gpe" "$tree/mnt/sd/quorvan/quorvan.gam" \
    "$tree/usr/gp2x/gp2xmenu" "$tree/bin/keys_to_pad"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet --owner=0:0 | gzip -9 >"$out/initramfs.cpio.gz")
  rm -rf "$tree"
  done_step initramfs "$(cat "${initramfs_inputs[@]}" | sha256sum)" 1
fi
