#!/usr/bin/env bash
# Fetches one pinned Debian source package, checks it and unpacks it, all
# under a cache folder of the caller's, so a second call fetches nothing.
#
#   tools/debian-source.sh [--no-unpack | --orig-only] CACHE PACKAGE VERSION DSC_SHA256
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
set -euo pipefail

unpack=1 orig_only=0
case "${1:-}" in
  --no-unpack) unpack=0; shift ;;
  --orig-only) orig_only=1; shift ;;
esac
[ $# -eq 4 ] || { echo "usage: $0 [--no-unpack | --orig-only] CACHE PACKAGE VERSION DSC_SHA256" >&2; exit 2; }
cache=$1 pkg=$2 ver=$3 want_sha=$4
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
upver=${ver#*:}                 # the epoch is not part of file names

dsc="$cache/files/${pkg}_${upver}.dsc"
src_dir="$cache/src/${pkg}-${upver}"

if [ $unpack -eq 1 ] && [ -f "$src_dir/.unpacked" ]; then
  echo "$src_dir"
  exit 0
fi

sha_of() { sha256sum "$1" | cut -d' ' -f1; }

# Checks the .dsc against the pin and every listed file against the .dsc.
check_files() {
  [ -f "$dsc" ] || return 1
  [ "$(sha_of "$dsc")" = "$want_sha" ] || {
    echo "$dsc: SHA-256 $(sha_of "$dsc"), pinned $want_sha" >&2; return 1; }
  local in=0 sum size name ok=0
  while IFS= read -r line; do
    case "$line" in
      Checksums-Sha256:*) in=1; continue ;;
      " "*) ;;
      *) in=0; continue ;;
    esac
    [ $in -eq 1 ] || continue
    read -r sum size name <<<"$line"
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
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; return 1; }
  mkdir -p "$apt_root/parts" "$apt_root/lists/partial" "$apt_root/cache/archives/partial"
  : >"$apt_root/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
        if ($(i + 1) ~ "^" c) { $1 = "deb-src"; print }
      }' "$f" >>"$apt_root/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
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

fetch() {
  derive_sources
  echo "Fetching the Debian source package $pkg $ver" >&2
  apt-get "${apt_opts[@]}" -qq update >&2
  mkdir -p "$cache/files"
  (cd "$cache/files" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$ver" >&2)
}

if ! check_files 2>/dev/null; then
  # Without the Debian tarball apt reports a failure after fetching the rest.
  fetch || [ $orig_only -eq 1 ] || { echo "could not fetch the Debian source package $pkg $ver" >&2; exit 1; }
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
