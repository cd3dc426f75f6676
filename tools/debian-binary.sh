#!/usr/bin/env bash
# Fetches one pinned Debian binary package (.deb) into a cache folder of the
# caller's and checks it, so a second call fetches nothing.
#
#   tools/debian-binary.sh CACHE NAME VERSION SHA256 ARCH
#
# Prints the checked .deb's path on standard output (everything else goes to
# standard error). apt runs on a private state under CACHE/apt, with ARCH
# added to the machine's architectures, so the system's apt state is not
# touched. The .deb must have the pinned SHA-256.
#
# The archive keeps only a suite's current versions. When it no longer has the
# pinned one, the suite's newest version of the same package and upstream
# series (the first two numbers of the upstream version: linux-source-6.1 stays
# 6.1) is taken instead, checked against the SHA-256 that the archive's signed
# index gives it (apt verifies the index against the Release file's
# signature); one line on standard error says so, on every call. A pinned
# version that the archive has but that fails its check is never replaced.
#   INTRO_DEBIAN_APT_SOURCES   a sources.list to read instead of the machine's
#                              own (the tests' own archive)
set -euo pipefail

[ $# -eq 5 ] || { echo "usage: $0 CACHE NAME VERSION SHA256 ARCH" >&2; exit 2; }
cache=$1 name=$2 pin_ver=$3 pin_sha=$4 arch=$5
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# The file apt-get download writes for a version (its epoch's colon escaped).
deb_of() { echo "$cache/${name}_${1/:/%3a}_${arch}.deb"; }
# A pin the archive no longer has, once replaced: "VERSION SHA256".
record="$(deb_of "$pin_ver").fallback"
note() {
  echo "debian-binary: $name $pin_ver is no longer in the archive; using $1, its suite's current version, checked against the archive's signed index" >&2
}
# shellcheck source=tools/debian-series.sh
source "$(dirname "$0")/debian-series.sh"
matches() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]; }

if matches "$(deb_of "$pin_ver")" "$pin_sha"; then
  deb_of "$pin_ver"
  exit 0
fi
if [ -f "$record" ]; then
  read -r ver sha <"$record"
  if matches "$(deb_of "$ver")" "$sha"; then
    note "$ver"
    deb_of "$ver"
    exit 0
  fi
fi

apt_state="$cache/apt"
apt_opts=(-o Dir::State::Lists="$apt_state/lists" -o Dir::State::Status="$apt_state/status"
  -o Dir::Cache="$apt_state/cache" -o APT::Sandbox::User=root -o Debug::NoLocking=1
  -o APT::Architecture="$(dpkg --print-architecture)" -o APT::Architectures::="$(dpkg --print-architecture)")
[ "$arch" = all ] || apt_opts+=(-o APT::Architectures::="$arch")
if [ -n "${INTRO_DEBIAN_APT_SOURCES:-}" ]; then
  apt_opts+=(-o Dir::Etc::SourceList="$INTRO_DEBIAN_APT_SOURCES" -o Dir::Etc::SourceParts="$apt_state/no-parts")
fi
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
touch "$apt_state/status"
apt-get "${apt_opts[@]}" -qq update >&2 || { echo "apt could not read the archive's signed indices" >&2; exit 1; }

# "VERSION SHA256" of each version of the package for ARCH in the verified index.
versions=$(apt-cache "${apt_opts[@]}" show "$name:$arch" 2>/dev/null | awk -v a="$arch" 'BEGIN { RS = ""; FS = "\n" }
  {
    version = ""; sha = ""; at = ""
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^Version: /) version = substr($i, 10)
      else if ($i ~ /^SHA256: /) sha = substr($i, 9)
      else if ($i ~ /^Architecture: /) at = substr($i, 15)
    }
    if (version != "" && sha != "" && at == a) print version, sha
  }') || true

ver=$pin_ver sha=$pin_sha
if ! awk -v v="$pin_ver" '$1 == v { found = 1 } END { exit !found }' <<<"$versions"; then
  read -r ver sha < <(newest_in_series "$pin_ver" <<<"$versions") || true
  [ -n "$ver" ] || {
    echo "the archive has neither $name $pin_ver nor another $name of its series $(series "$pin_ver")" >&2; exit 1; }
fi

file=$(deb_of "$ver")
if ! matches "$file" "$sha"; then
  rm -f "$file"
  (cd "$cache" && apt-get "${apt_opts[@]}" -qq download "$name:$arch=$ver" >&2) ||
    { echo "could not fetch the Debian package $name $ver ($arch)" >&2; exit 1; }
fi
matches "$file" "$sha" || {
  echo "$file: SHA-256 $(sha256sum "$file" | cut -d' ' -f1), $([ "$ver" = "$pin_ver" ] && echo pinned ||
    echo "the archive's index gives") $sha" >&2
  exit 1
}
if [ "$ver" != "$pin_ver" ]; then
  echo "$ver $sha" >"$record"
  note "$ver"
fi
echo "$file"
