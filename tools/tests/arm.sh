#!/usr/bin/env bash
# Builds the intro and its test suite for 32-bit ARM with Debian's cross
# compiler, runs the suite under qemu user-mode emulation, and builds the
# handheld program for ARM (never run here).
#
# The ARM libraries come from Debian's armel packages, unpacked into a sysroot
# in the build tree (not installed on this machine); the downloaded packages
# stay in build-arm/armel/debs, so a rebuild fetches nothing.
#   INTRO_ARM_BUILD_DIR   build folder (default build-arm); the handheld build
#                         goes to the same name with -handheld added
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$(realpath -m "${INTRO_ARM_BUILD_DIR:-build-arm}")
handheld_build="$build-handheld"
state="$build/armel"     # apt's lists for armel, kept apart from the machine's
debs="$state/debs"
sysroot="$build/sysroot"
jobs=$(nproc)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

tools/install-deps.sh test

# Programs that the tests start (the intro, the stand-in game) are ARM
# programs too: the kernel hands them to qemu through binfmt_misc, with the
# handler that Debian's qemu-user-static ships. Machines booted with systemd
# register it by themselves; elsewhere it is registered here.
ensure_arm_handler() {
  local misc=/proc/sys/fs/binfmt_misc
  if [ ! -e "$misc/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$misc" ||
      { echo "Cannot mount binfmt_misc: ARM programs cannot be started here" >&2; exit 1; }
  fi
  if [ -e "$misc/qemu-arm" ]; then
    grep -qx enabled "$misc/qemu-arm" || as_root sh -c "echo 1 > $misc/qemu-arm"
  else
    as_root sh -c "cat /usr/lib/binfmt.d/qemu-arm.conf > $misc/register"
  fi
  grep -qx enabled "$misc/status" || as_root sh -c "echo 1 > $misc/status"
}

# Runtime packages with everything the dynamic loader needs under emulation
# (libmikmod3 pulls in SDL 2, OpenAL, PulseAudio and ALSA), and the
# development packages for headers, link names and .pc files alone.
runtime_roots=(libc6 libstdc++6 libgcc-s1 libubsan1 libatomic1 libsdl1.2debian libmikmod3 libpulse0)
dev_packages=(libsdl1.2-dev libmikmod-dev libpulse-dev libgtest-dev)

apt_armel=(-o APT::Architecture=armel -o APT::Architectures::=armel
  -o Dir::State::Lists="$state/lists" -o Dir::State::Status="$state/status"
  -o Dir::Cache="$state/cache" -o APT::Sandbox::User=root -o Debug::NoLocking=1)

armel_update() {
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$debs"
  touch "$state/status"
  apt-get "${apt_armel[@]}" -qq update
}

# name=version of every package to unpack.
armel_package_list() {
  apt-get "${apt_armel[@]}" -s install --no-install-recommends "${runtime_roots[@]}" |
    awk '/^Inst /{ gsub(/[()]/, "", $3); print $2 "=" $3 }'
  for p in "${dev_packages[@]}"; do
    apt-cache "${apt_armel[@]}" policy "$p" | awk -v p="$p" '/Candidate:/{ print p "=" $2 }'
  done
}

# Downloads what the cache lacks; prints the .deb file names.
fetch_packages() {
  local wanted uris missing=()
  mapfile -t wanted < <(armel_package_list | sort -u)
  uris=$(apt-get "${apt_armel[@]}" --print-uris download "${wanted[@]}") || return 1
  local files
  files=$(awk '{ print $2 }' <<<"$uris")
  local file rest version
  while read -r file; do
    [ -s "$debs/$file" ] && continue
    # name_version_armel.deb, the epoch's colon written as %3a
    rest=${file#*_}
    version=${rest%_*}
    missing+=("${file%%_*}=${version//%3a/:}")
  done <<<"$files"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Downloading ${#missing[@]} armel packages into $debs" >&2
    (cd "$debs" && apt-get "${apt_armel[@]}" -qq download "${missing[@]}" >&2) || return 1
  fi
  echo "$files"
}

setup_sysroot() {
  compgen -G "$state/lists/*_Packages*" >/dev/null || armel_update
  local files
  # A version the lists still name may have left the archive: refresh once.
  if ! files=$(fetch_packages); then
    armel_update
    files=$(fetch_packages)
  fi
  if [ -f "$sysroot/.packages" ] && [ "$(cat "$sysroot/.packages")" = "$files" ]; then
    return
  fi
  echo "Unpacking $(wc -l <<<"$files") armel packages into $sysroot"
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  while read -r file; do
    dpkg -x "$debs/$file" "$sysroot"
  done <<<"$files"
  # Absolute links point into the machine's own root: re-point them into the sysroot.
  find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "$files" >"$sysroot/.packages"
}

ensure_arm_handler
setup_sysroot

cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-armel.cmake" -DINTRO_ARM_SYSROOT="$sysroot")

# The test build checks for undefined behaviour at run time. What the two
# machines do with it differs: an ARM920T rotates a misaligned word load (qemu
# does not), ARM saturates an out-of-range float-to-int conversion where x86
# gives INT_MIN, and ARM shifts by the low byte of the count. The sanitizer
# reports each case instead of letting one machine's answer pass.
checks="-fsanitize=undefined,float-cast-overflow -fno-sanitize-recover=all"
# The flags enter a new cache only.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q -- "^CMAKE_CXX_FLAGS:STRING=.*$checks" "$build/CMakeCache.txt"; then
  rm "$build/CMakeCache.txt"
fi
# armel's sanitizer runtime needs libatomic. The media generators are desktop
# tools, checked by the desktop run.
CXXFLAGS="$checks" LDFLAGS="-fsanitize=undefined -latomic" \
  cmake -S . -B "$build" "${cross[@]}" -DINTRO_PLATFORM=desktop -DINTRO_BUILD_TOOLS=OFF
cmake --build "$build" -j"$jobs"
# The handheld program: built for ARM on every change, never started here.
cmake -S . -B "$handheld_build" "${cross[@]}" -DINTRO_PLATFORM=handheld \
  -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF
cmake --build "$handheld_build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
