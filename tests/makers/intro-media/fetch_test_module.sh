#!/usr/bin/env bash
# Test set-up: the tracker-written modules test.s3m and test.xm out of Debian's
# libopenmpt source package (pinned), into OUT. The source is fetched once
# into CACHE and only these two files are taken from its tarball.
#   fetch_test_module.sh CACHE OUT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CACHE OUT" >&2; exit 2; }
cache=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ -f "$out/test.s3m" ] && [ -f "$out/test.xm" ]; then exit 0; fi
dsc=$("$here/../../../tools/debian-source.sh" --no-unpack "$cache" libopenmpt 0.6.9-1 \
  f0504c2883443edfe81df5a8940b281707a223304f68dc2d53b37b617cc1e557)
# Named after the version taken (the archive may have replaced the pinned one).
tarball=${dsc%-*}.orig.tar.gz
[ -f "$tarball" ] || { echo "no $tarball beside $dsc" >&2; exit 1; }
mkdir -p "$out"
tmp=$(mktemp -d "$out/.unpack-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp" --wildcards '*/test/test.s3m' '*/test/test.xm'
find "$tmp" -name test.s3m -exec cp {} "$out/test.s3m.part" \;
find "$tmp" -name test.xm -exec cp {} "$out/test.xm" \;
mv "$out/test.s3m.part" "$out/test.s3m"
