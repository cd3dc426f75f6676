#!/usr/bin/env bash
# Fetches one pinned Debian source package, checks it and unpacks it, all
# under a cache folder of the caller's, so a second call fetches nothing.
#
#   tools/debian-source.sh [--no-unpack] [--orig-only] CACHE PACKAGE VERSION DSC_SHA256
#
# Prints the unpacked source folder on standard output (everything else goes
# to standard error); with --no-unpack, the checked .dsc instead, for callers
# that need only part of a large source (its files lie beside it). The machine's apt may carry no deb-src entries: the
# source entries are derived from its own Debian binary entries into a private
# apt configuration under CACHE/apt, so the system's apt state is not touched.
# The .dsc must have the pinned SHA-256, and every file it lists must match the
# checksums the .dsc gives. With --orig-only, for a package whose Debian
# tarball the archive no longer serves, only the upstream tarball is checked
# (still against the pinned .dsc) and unpacked, without the Debian changes.
#
# The archive keeps only a suite's current versions. When it no longer has the
# pinned one, the suite's newest version of the same package and upstream
# series (the first two numbers of the upstream version) is taken instead, its
# .dsc checked against the SHA-256 that the archive's signed index gives it
# (apt verifies the index against the Release file's signature); one line on
# standard error says so, on every call. A pinned version that the archive
# has but that fails its checks is never replaced.
#   INTRO_DEBIAN_APT_SOURCES   a sources.list of deb lines to read instead of
#                              the machine's own (the tests' own archive)
set -euo pipefail

unpack=1 orig_only=0
while :; do
  case "${1:-}" in
    --no-unpack) unpack=0; shift ;;
    --orig-only) orig_only=1; shift ;;
    *) break ;;
  esac
done
[ $# -eq 4 ] || { echo "usage: $0 [--no-unpack] [--orig-only] CACHE PACKAGE VERSION DSC_SHA256" >&2; exit 2; }
cache=$1 pkg=$2 pin_ver=$3 pin_sha=$4
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# use VERSION DSC_SHA256: the version taken, and where its files go.
use() {
  ver=$1 want_sha=$2
  upver=${ver#*:}               # the epoch is not part of file names
  dsc="$cache/files/${pkg}_${upver}.dsc"
  src_dir="$cache/src/${pkg}-${upver}"
}
# A pin the archive no longer has, once replaced: "VERSION DSC_SHA256".
record="$cache/fallbacks/${pkg}_${pin_ver#*:}"
note() {
  echo "debian-source: $pkg $pin_ver is no longer in the archive; using $ver, its suite's current version, checked against the archive's signed index" >&2
}
# shellcheck source=tools/debian-series.sh
source "$(dirname "$0")/debian-series.sh"

fallback_ver="" fallback_sha=""
[ -f "$record" ] && read -r fallback_ver fallback_sha <"$record"
if [ $unpack -eq 1 ]; then
  use "$pin_ver" "$pin_sha"
  [ -f "$src_dir/.unpacked" ] && { echo "$src_dir"; exit 0; }
  if [ -n "$fallback_ver" ]; then
    use "$fallback_ver" "$fallback_sha"
    [ -f "$src_dir/.unpacked" ] && { note; echo "$src_dir"; exit 0; }
  fi
fi

sha_of() { sha256sum "$1" | cut -d' ' -f1; }

# Checks the .dsc against the pin and every listed file against the .dsc.
check_files() {
  [ -f "$dsc" ] || return 1
  [ "$(sha_of "$dsc")" = "$want_sha" ] || {
    echo "$dsc: SHA-256 $(sha_of "$dsc"), pinned $want_sha" >&2; return 1; }
  local in=0 sum name ok=0
  while IFS= read -r line; do
    case "$line" in
      Checksums-Sha256:*) in=1; continue ;;
      " "*) ;;
      *) in=0; continue ;;
    esac
    [ $in -eq 1 ] || continue
    read -r sum _ name <<<"$line"
    [ $orig_only -eq 1 ] && [[ $name != *.orig.tar.* ]] && continue
    [ -f "$cache/files/$name" ] || { echo "missing $name" >&2; return 1; }
    [ "$(sha_of "$cache/files/$name")" = "$sum" ] || {
      echo "$name does not match its .dsc checksum" >&2; return 1; }
    ok=$((ok + 1))
  done <"$dsc"
  [ $ok -gt 0 ]
}

apt_root="$cache/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_root/sources.list" -o "Dir::Etc::SourceParts=$apt_root/parts"
  -o "Dir::State::Lists=$apt_root/lists" -o "Dir::Cache=$apt_root/cache"
  -o "APT::Get::Only-Source=true" -o "Debug::NoLocking=true")

# deb-src lines for the machine's own Debian entries (its codename's suites).
derive_sources() {
  local codename lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; return 1; }
  mkdir -p "$apt_root/parts" "$apt_root/lists/partial" "$apt_root/cache/archives/partial"
  : >"$apt_root/sources.list"
  # A list given by name is taken whole, whatever its suites are called.
  [ -n "${INTRO_DEBIAN_APT_SOURCES:-}" ] && lists=("$INTRO_DEBIAN_APT_SOURCES") codename=
  local f
  for f in "${lists[@]}"; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
        if ($(i + 1) ~ "^" c) { $1 = "deb-src"; print }
      }' "$f" >>"$apt_root/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ ! -f "$f" ] || [ -n "${INTRO_DEBIAN_APT_SOURCES:-}" ]; then continue; fi
    # One deb822 stanza a paragraph; keep Debian's own (its codename's suites).
    awk -v c="$codename" 'BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; suites = ""; comps = ""; keys = ""; enabled = "yes"
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          else if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          else if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
          else if ($i ~ /^Components:/) { comps = $i; sub(/^Components:[ \t]*/, "", comps) }
          else if ($i ~ /^Signed-By:/) { keys = $i; sub(/^Signed-By:[ \t]*/, "", keys) }
          else if ($i ~ /^Enabled:[ \t]*no/) enabled = "no"
        }
        if (types !~ /deb/ || enabled == "no") next
        n = split(suites, s, /[ \t]+/); m = split(uris, u, /[ \t]+/)
        for (j = 1; j <= m; j++) for (k = 1; k <= n; k++)
          if (s[k] ~ "^" c) print "deb-src " (keys != "" ? "[signed-by=" keys "] " : "") u[j] " " s[k] " " comps
      }' "$f" >>"$apt_root/sources.list"
  done
  [ -s "$apt_root/sources.list" ] || { echo "no Debian entries found in the machine's apt sources" >&2; return 1; }
}

# index_versions: "VERSION DSC_SHA256" of each version of the package in the
# archive's source index (read after apt has verified it).
index_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | awk -v p="$pkg" 'BEGIN { RS = ""; FS = "\n" }
    {
      name = ""; version = ""; sums = 0; sha = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Package: /) name = substr($i, 10)
        else if ($i ~ /^Version: /) version = substr($i, 10)
        else if ($i ~ /^Checksums-Sha256:/) sums = 1
        else if (sums && $i ~ /^ /) { split($i, f, " "); if (f[3] ~ /\.dsc$/) sha = f[1] }
        else sums = 0
      }
      if (name == p && version != "" && sha != "") print version, sha
    }'
}

download() {
  mkdir -p "$cache/files"
  (cd "$cache/files" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$ver" >&2)
}

fetch() {
  derive_sources || return 1
  echo "Fetching the Debian source package $pkg $pin_ver" >&2
  apt-get "${apt_opts[@]}" -qq update >&2 ||
    { echo "apt could not read the archive's signed source indices" >&2; return 1; }
  local versions newest="" newest_sha=""
  versions=$(index_versions)
  if awk -v v="$pin_ver" '$1 == v { found = 1 } END { exit !found }' <<<"$versions"; then
    # Without the Debian tarball apt reports a failure after fetching the rest.
    download || [ $orig_only -eq 1 ] || return 1
    return 0
  fi
  read -r newest newest_sha < <(newest_in_series "$pin_ver" <<<"$versions") || true
  [ -n "$newest" ] || {
    echo "the archive has neither $pkg $pin_ver nor another $pkg of its series $(series "$pin_ver")" >&2; return 1; }
  use "$newest" "$newest_sha"
  download || [ $orig_only -eq 1 ] || return 1
  check_files || return 1
  note
  mkdir -p "$(dirname "$record")"
  echo "$ver $want_sha" >"$record"
}

use "$pin_ver" "$pin_sha"
if check_files 2>/dev/null; then
  :
elif [ -n "$fallback_ver" ] && use "$fallback_ver" "$fallback_sha" && check_files 2>/dev/null; then
  note
else
  use "$pin_ver" "$pin_sha"
  fetch || { echo "could not fetch the Debian source package $pkg $pin_ver" >&2; exit 1; }
  check_files || { echo "the Debian source package $pkg $ver failed its checks" >&2; exit 1; }
fi

if [ $unpack -eq 0 ]; then
  echo "$dsc"
  exit 0
fi
rm -rf "$src_dir"
mkdir -p "$cache/src"
if [ $orig_only -eq 1 ]; then
  mkdir -p "$src_dir"
  tar -xf "$(ls "$cache/files/${pkg}_${upver%-*}".orig.tar.*[!c])" -C "$src_dir" --strip-components=1
else
  dpkg-source -x "$dsc" "$src_dir" >&2
fi
touch "$src_dir/.unpacked"

echo "$src_dir"
