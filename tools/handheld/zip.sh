# shellcheck shell=bash disable=SC2154 # its variables are set by tools/build-handheld.sh
# What goes on the SD card: quorvan-gp2x.zip. Sourced by tools/build-handheld.sh,
# after the program.

# --- the zip: the program, where it goes, the licences, the source -----------
# dietlibc's GPL makes the whole program GPL-2: it travels with its complete
# corresponding source (the project's files and the Debian sources used).
licences=("$root/LICENSE" "$sysroot"/COPYING.* /usr/share/doc/g++-12-arm-linux-gnueabi/copyright)
# The project's source as the zip takes it: what is committed in a git
# checkout, else these folders as they are; its key follows the same way.
source_parts=(CMakeLists.txt LICENSE README.md assets bench cmake docs makers src tests tools)
in_checkout() { git -C "$root" rev-parse --git-dir >/dev/null 2>&1; }
source_key() {
  if in_checkout; then
    (cd "$root" && git ls-files -s | sha256sum)
  else
    (cd "$root" && find "${source_parts[@]}" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
  fi
}
if needs zip "$(files_key "$out/quorvan.gpe" "$root/docs/quorvan-gp2x.txt" "${licences[@]}")" "$(source_key)" 1; then
  z="$work/zip"
  rm -rf "$z"
  mkdir -p "$z/quorvan/licences" "$z/source/debian-sources"
  cp "$out/quorvan.gpe" "$z/quorvan/quorvan.gpe"
  cp "$root/docs/quorvan-gp2x.txt" "$z/quorvan/README.txt"
  cp "$root/LICENSE" "$z/quorvan/licences/LICENSE"
  for f in "$sysroot"/COPYING.*; do cp "$f" "$z/quorvan/licences/"; done
  mv "$z/quorvan/licences/COPYING.compiler-rt" "$z/quorvan/licences/LICENSE.compiler-rt"
  cp /usr/share/doc/g++-12-arm-linux-gnueabi/copyright "$z/quorvan/licences/COPYING.libstdc++"
  # The project as committed (or, outside a git checkout, its source folders).
  if in_checkout; then
    git -C "$root" archive --format=tar --prefix=quorvan-intro/ HEAD | tar -x -C "$z/source"
  else
    mkdir -p "$z/source/quorvan-intro"
    cp -a "${source_parts[@]/#/$root/}" "$z/source/quorvan-intro/"
  fi
  # The Debian sources: whole packages, and of LLVM only the builtins folder used.
  # The versions built: the pinned ones, or those that replaced them.
  for p in DIETLIBC MUSL SDL MIKMOD; do
    declare -n pin=$p
    only=(); [ $p = DIETLIBC ] && only=(--orig-only)
    dsc=$(fetch --no-unpack "${only[@]}" "$cache" "${pin[@]}")
    cp "$dsc" "${dsc%-*}".orig.tar.* "$z/source/debian-sources/"
    cp "${dsc%.dsc}".debian.tar.* "$z/source/debian-sources/" 2>/dev/null || true
  done
  rm -f "$z/source/debian-sources/"*.asc
  dsc=$(fetch --no-unpack "$cache" "${LLVM[@]}")
  cp "$dsc" "$z/source/debian-sources/"
  tar -C "$work/builtins" -cf - compiler-rt | xz -T0 >"$z/source/debian-sources/$(basename "${dsc%-*}")-compiler-rt-builtins.tar.xz"
  tar -C "$z/source" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cf - . |
    xz -T0 >"$z/quorvan/quorvan-gp2x-source.tar.xz"
  rm -f "$out/quorvan-gp2x.zip"
  (cd "$z" && TZ=UTC find quorvan -exec touch -d @315532800 {} + && zip -qrX "$out/quorvan-gp2x.zip" quorvan)
  done_step zip "$(files_key "$out/quorvan.gpe" "$root/docs/quorvan-gp2x.txt" "${licences[@]}")" "$(source_key)" 1
fi
echo "Built $out/quorvan-gp2x.zip"
