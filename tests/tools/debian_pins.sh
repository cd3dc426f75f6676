#!/usr/bin/env bash
# The pinned Debian fetches, tools/debian-source.sh and tools/debian-binary.sh,
# against an archive of this test's own, signed with a key made here. A pin
# the archive has is taken as it is; one it no longer has gives way to the
# suite's newest version of the same series, checked against the signed
# index, with one line saying so, and a second call fetches nothing; a pin
# that fails its check, a tampered file and a broken signature stop the fetch.
#   debian_pins.sh PROJECT_ROOT     (exits 77, skipped, without gpg or dpkg-dev)
set -euo pipefail
root=$(cd "$1" && pwd)
for tool in gpg gpg-agent dpkg-source dpkg-scansources dpkg-scanpackages apt-get; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
export GNUPGHOME="$tmp/gnupg"
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"  # apt's download user reads the archive
mkdir -m 700 "$GNUPGHOME"
arch=$(dpkg --print-architecture)
pkg=quorvan-fixture bin=quorvan-fixture-bin
# quietly COMMAND...: its output only when it fails, and then the test stops.
quietly() { "$@" >"$tmp/step.log" 2>&1 || { cat "$tmp/step.log"; echo "FAIL: could not make the archive: $*"; exit 1; }; }

# --- the archive: three versions of a source and a binary package, two series
mkdir -p "$tmp/make" "$tmp/archive/pool" "$tmp/archive/dists/fixture/main/source" \
  "$tmp/archive/dists/fixture/main/binary-$arch"
for ver in 1.0-2 1.0-3 2.0-1; do
  up=${ver%-*} tree="$tmp/make/$pkg-${ver%-*}"
  if [ ! -f "$tmp/make/${pkg}_$up.orig.tar.xz" ]; then
    mkdir -p "$tree"
    echo "upstream $up" >"$tree/UPSTREAM"
    tar -C "$tmp/make" -cJf "$tmp/make/${pkg}_$up.orig.tar.xz" "$pkg-$up"
  fi
  mkdir -p "$tree/debian/source"
  echo "$ver" >"$tree/debian/revision"
  echo "3.0 (quilt)" >"$tree/debian/source/format"
  printf 'Source: %s\nMaintainer: Fixture <fixture@example.org>\n\nPackage: %s\nArchitecture: all\nDescription: fixture\n fixture\n' \
    "$pkg" "$pkg" >"$tree/debian/control"
  printf '%s (%s) unstable; urgency=medium\n\n  * Fixture.\n\n -- Fixture <fixture@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\n' \
    "$pkg" "$ver" >"$tree/debian/changelog"
  printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' >"$tree/debian/rules" && chmod +x "$tree/debian/rules"
  (cd "$tmp/make" && quietly dpkg-source -q -b "$pkg-$up")
  mkdir -p "$tmp/make/deb-$ver/DEBIAN"
  printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Fixture <fixture@example.org>\nDescription: fixture\n fixture\n' \
    "$bin" "$ver" >"$tmp/make/deb-$ver/DEBIAN/control"
  quietly dpkg-deb -Zxz --build "$tmp/make/deb-$ver" "$tmp/archive/pool/${bin}_${ver}_all.deb"
done
cp "$tmp/make/"*.dsc "$tmp/make/"*.tar.xz "$tmp/archive/pool/"
index() {
  local a=$1 d="$1/dists/fixture"
  (cd "$a" && dpkg-scansources pool >"$d/main/source/Sources" 2>/dev/null &&
    dpkg-scanpackages -m pool >"$d/main/binary-$arch/Packages" 2>/dev/null)
  {
    printf 'Origin: fixture\nSuite: fixture\nCodename: fixture\nDate: %s\nArchitectures: %s\nComponents: main\nSHA256:\n' \
      "$(date -Ru)" "$arch"
    for f in main/source/Sources "main/binary-$arch/Packages"; do
      printf ' %s %s %s\n' "$(sha256sum "$d/$f" | cut -d' ' -f1)" "$(stat -c %s "$d/$f")" "$f"
    done
  } >"$d/Release"
  rm -f "$d/InRelease"
  quietly gpg -q --batch --clearsign -o "$d/InRelease" "$d/Release"
}
quietly gpg -q --batch --pinentry-mode loopback --passphrase '' --quick-gen-key 'Fixture archive <fixture@example.org>' \
  ed25519 sign never
gpg -q --batch --export >"$tmp/key.gpg"
index "$tmp/archive"
sources_of() { echo "deb [signed-by=$tmp/key.gpg] file:$1 fixture main" >"$1.list"; echo "$1.list"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }
dsc_102=$(sha "$tmp/archive/pool/${pkg}_1.0-2.dsc")
deb_102=$(sha "$tmp/archive/pool/${bin}_1.0-2_all.deb")
bogus=0000000000000000000000000000000000000000000000000000000000000000

# One archive where the fallback's files no longer match the signed index,
# one whose index no longer matches its signature.
cp -a "$tmp/archive" "$tmp/tampered"
echo "changed" >>"$tmp/tampered/pool/${pkg}_1.0-3.debian.tar.xz"
echo "changed" >>"$tmp/tampered/pool/${bin}_1.0-3_all.deb"
cp -a "$tmp/archive" "$tmp/unsigned"
sed -i 's/^Date: .*/Date: Tue, 02 Jan 2024 00:00:00 +0000/' "$tmp/unsigned/dists/fixture/InRelease"

# --- the cases -------------------------------------------------------------
failures=0 n=0
# run ARCHIVE HELPER ARGS...: the helper's status, output and errors (rc, out, err);
# the archive "nowhere" cannot be reached. (apt links the files of a file:
# archive into the cache, so the archive itself stays in place.)
run() {
  local archive=$1; shift
  n=$((n + 1))
  rc=0
  local helper="$root/tools/$1"; shift
  out=$(INTRO_DEBIAN_APT_SOURCES=$(sources_of "$archive") "$helper" "$@" 2>"$tmp/err") || rc=$?
  err=$(cat "$tmp/err")
}
fail() { echo "FAIL $1"; echo "  status $rc, output: $out"; echo "${err//$'\n'/$'\n'  | }"; failures=$((failures + 1)); }
notes() { grep -c "^debian-\(source\|binary\): .* is no longer in the archive; using $1, " <<<"$err" || true; }
# expect_taken WHAT VERSION NOTES: success, the version taken, and NOTES notes.
expect_taken() {
  local what=$1 ver=$2 want_notes=$3 got
  case $out in
    *.deb) got=$(dpkg-deb -f "$out" Version 2>/dev/null || true) ;;
    *.dsc) got=$(awk '/^Version:/ { print $2 }' "$out" 2>/dev/null || true) ;;
    *) got=$(cat "$out/debian/revision" 2>/dev/null || true) ;;
  esac
  if [ $rc -ne 0 ] || [ "$got" != "$ver" ] || [ "$(notes "$ver")" != "$want_notes" ]; then
    fail "$what: wanted $ver with $want_notes note(s), got '$got' with $(notes "$ver")"
  fi
}
expect_refused() {
  local what=$1 why=$2
  if [ $rc -eq 0 ] || ! grep -q -- "$why" <<<"$err" || grep -q 'is no longer in the archive' <<<"$err"; then
    fail "$what: wanted a refusal saying '$why', and no note"
  fi
}

c="$tmp/cache-src"
run "$tmp/archive" debian-source.sh "$c/present" $pkg 1.0-2 "$dsc_102"
expect_taken "a pinned source the archive has" 1.0-2 0
run "$tmp/archive" debian-source.sh "$c/gone" $pkg 1.0-1 $bogus
expect_taken "a pinned source the archive no longer has: the newest of its series" 1.0-3 1
run "$tmp/archive" debian-source.sh --no-unpack "$c/gone" $pkg 1.0-1 $bogus
expect_taken "the same, for only its .dsc" 1.0-3 1
run "$tmp/nowhere" debian-source.sh "$c/gone" $pkg 1.0-1 $bogus
expect_taken "the same again, with no archive to reach" 1.0-3 1
run "$tmp/nowhere" debian-source.sh --no-unpack --orig-only "$c/gone" $pkg 1.0-1 $bogus
expect_taken "the same, for only its .dsc and upstream tarball" 1.0-3 1
run "$tmp/archive" debian-source.sh "$c/wrong" $pkg 1.0-2 $bogus
expect_refused "a pinned source the archive has, with another SHA-256" "pinned $bogus"
run "$tmp/archive" debian-source.sh "$c/series" $pkg 3.0-1 $bogus
expect_refused "a pin whose series the archive lacks" "neither $pkg 3.0-1 nor another $pkg of its series 3.0"
run "$tmp/tampered" debian-source.sh "$c/tampered" $pkg 1.0-1 $bogus
expect_refused "a replacement whose files differ from the index" "could not fetch"
run "$tmp/unsigned" debian-source.sh "$c/unsigned" $pkg 1.0-1 $bogus
expect_refused "an index whose signature does not hold" "signed source indices"

c="$tmp/cache-deb"
run "$tmp/archive" debian-binary.sh "$c/present" $bin 1.0-2 "$deb_102" all
expect_taken "a pinned package the archive has" 1.0-2 0
run "$tmp/archive" debian-binary.sh "$c/gone" $bin 1.0-1 $bogus all
expect_taken "a pinned package the archive no longer has: the newest of its series" 1.0-3 1
run "$tmp/nowhere" debian-binary.sh "$c/gone" $bin 1.0-1 $bogus all
expect_taken "the same again, with no archive to reach" 1.0-3 1
run "$tmp/archive" debian-binary.sh "$c/wrong" $bin 1.0-2 $bogus all
expect_refused "a pinned package the archive has, with another SHA-256" "pinned $bogus"
run "$tmp/archive" debian-binary.sh "$c/series" $bin 3.0-1 $bogus all
expect_refused "a pin whose series the archive lacks" "neither $bin 3.0-1 nor another $bin of its series 3.0"
run "$tmp/tampered" debian-binary.sh "$c/tampered" $bin 1.0-1 $bogus all
expect_refused "a replacement that differs from the index" "could not fetch\|the archive's index gives"
run "$tmp/unsigned" debian-binary.sh "$c/unsigned" $bin 1.0-1 $bogus all
expect_refused "an index whose signature does not hold" "signed indices"

echo "$n fetches, $failures wrong"
[ $failures -eq 0 ]
