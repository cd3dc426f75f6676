#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, only those missing.
#   tools/install-deps.sh run    building and running the intro on a desktop
#   tools/install-deps.sh test   building and running the whole test suite
#   tools/install-deps.sh handheld   building the handheld's static program
set -euo pipefail

run_packages=(cmake g++ make pkg-config libsdl1.2-dev libmikmod-dev libpulse-dev)
test_packages=("${run_packages[@]}" googletest libgtest-dev valgrind libfreetype-dev fonts-dejavu-core libpng-dev libgif-dev
  fonts-dejavu-extra openmpt123 sox pulseaudio xvfb x11-apps g++-arm-linux-gnueabi qemu-user-static)
# clang makes old-ABI code, GNU as assembles the C library, the armel
# cross packages give the C++ headers and the kernel headers.
handheld_packages=(clang-14 lld-14 binutils-arm-linux-gnueabi g++-12-arm-linux-gnueabi
  linux-libc-dev-armel-cross dpkg-dev xz-utils make pkg-config cmake zip unzip qemu-user-static)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}" "${handheld_packages[@]}") ;;
  handheld) wanted=("${handheld_packages[@]}") ;;
  *) echo "usage: $0 run|test|handheld" >&2; exit 2 ;;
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
