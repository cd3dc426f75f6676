#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, only those missing.
#   tools/install-deps.sh run    building and running the intro on a desktop
#   tools/install-deps.sh web    building the browser page (tools/build-web.sh)
#   tools/install-deps.sh media  building the media tool, intro-media, as well
#   tools/install-deps.sh test   building and running the whole test suite
#   tools/install-deps.sh handheld   building the handheld's static program
#   tools/install-deps.sh bench  the benchmarks (tools/run-benchmarks.sh)
#   tools/install-deps.sh virtual    the virtual handheld: an ARM kernel and QEMU
#   tools/install-deps.sh style  the style check (tools/check-style.sh)
set -euo pipefail

run_packages=(cmake g++ make pkg-config libsdl1.2-dev libmikmod-dev libpulse-dev)
web_packages=(cmake make dpkg-dev emscripten)
# The capture tool's video files go through FFmpeg's libraries.
video_packages=(libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)
media_packages=("${run_packages[@]}" libopenmpt-dev libfreetype-dev libpng-dev libjpeg-dev libgif-dev libimagequant-dev
  "${video_packages[@]}")
# clang makes old-ABI code (llvm-14: its archiver and binary tools), GNU as
# assembles the C library, the armel cross packages give the C++ headers and
# the kernel headers; qemu-user's dynamic qemu-arm loads the cycle model (a
# plugin built with gcc against the header of Debian's qemu source).
handheld_packages=(clang-14 lld-14 llvm-14 binutils binutils-arm-linux-gnueabi g++-12-arm-linux-gnueabi
  linux-libc-dev-armel-cross dpkg-dev xz-utils make pkg-config cmake zip unzip qemu-user-static qemu-user
  gcc libglib2.0-dev)
bench_packages=("${run_packages[@]}" libbenchmark-dev valgrind time)
# The kernel build (Debian's armel cross compiler and the kernel's own build
# tools), the device-tree compiler for the board with the handheld's screen,
# QEMU's ARM machine and its window (xdotool gives the window its scale), and
# cpio for the initramfs.
virtual_packages=(gcc-arm-linux-gnueabi make bc bison flex libssl-dev libelf-dev cpio gzip xz-utils
  device-tree-compiler qemu-system-arm qemu-system-gui xdotool dpkg-dev)
# The house style: the C and C++ format and the shell scripts' check.
style_packages=(clang-format shellcheck)
# The fuzz harnesses (tests/fuzz/): clang's libFuzzer and sanitizer runtimes;
# fontTools writes the font seeds of their corpus.
fuzz_packages=(clang-14 libclang-rt-14-dev python3-fonttools)
# gpg signs the archive of the pinned fetches' own test.
test_packages=("${style_packages[@]}" "${run_packages[@]}" "${web_packages[@]}" chromium chromium-driver python3-selenium googletest libgtest-dev valgrind libfreetype-dev fonts-dejavu-core libpng-dev libgif-dev
  fonts-dejavu-extra openmpt123 libopenmpt-dev sox pulseaudio xvfb x11-apps g++-arm-linux-gnueabi qemu-user-static
  libjpeg-dev libimagequant-dev imagemagick adwaita-icon-theme desktop-base fonts-liberation fonts-freefont-ttf
  fonts-opensymbol penguin-command gpg gpg-agent "${video_packages[@]}" "${handheld_packages[@]}" "${virtual_packages[@]}"
  "${fuzz_packages[@]}")

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  media) wanted=("${media_packages[@]}") ;;
  handheld) wanted=("${handheld_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  virtual) wanted=("${virtual_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  style) wanted=("${style_packages[@]}") ;;
  *) echo "usage: $0 run|web|media|handheld|bench|virtual|style|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
