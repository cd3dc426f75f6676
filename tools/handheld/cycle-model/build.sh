#!/usr/bin/env bash
# Builds the ARM920T cycle model (arm920t.c here) and Debian's example cache
# plugin as QEMU TCG plugins for Debian's dynamic qemu-arm (qemu-user), into
# BUILD_DIR/cycle-model. Only the plugin API's header and cache.c are taken
# from the pinned qemu source package (its large tarball is checked, not
# unpacked); Debian's own patches change neither file at this version, which
# is checked here too. Prints the folder with the two plugins.
#   tools/handheld/cycle-model/build.sh [BUILD_DIR]   (default build-gp2x)
set -euo pipefail
cd "$(dirname "$0")/../../.."
out=$(realpath -m "${1:-${INTRO_GP2X_BUILD_DIR:-build-gp2x}}")
here=tools/handheld/cycle-model
dest="$out/cycle-model"

# The qemu that loads the plugins: Debian 12's qemu-user, whose source this is.
QEMU=(qemu 1:7.2+dfsg-7+deb12u18 6b6bd27b947ec89e40a1d6b26d9c9f3c698ca691da13163e0483f6061bbb20b3)

tools/install-deps.sh handheld >&2
mkdir -p "$dest"
key=$(printf '%s\n' "${QEMU[@]}" | cat - "$here/arm920t.c" "$0" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$dest/stamp" 2>/dev/null)" != "$key" ]; then
  dsc=$(tools/debian-source.sh --no-unpack "$out/cache" "${QEMU[@]}" 2>"$dest/fetch.log") ||
    { cat "$dest/fetch.log" >&2; exit 1; }
  # The files are named after the version taken: the archive may have replaced the pin.
  grep '^debian-source: ' "$dest/fetch.log" >&2 || true
  src="$dest/src"
  rm -rf "$src"
  mkdir -p "$src"
  tar -xJf "${dsc%-*}.orig.tar.xz" -C "$src" --strip-components=1 \
    qemu-7.2.0/include/qemu/qemu-plugin.h qemu-7.2.0/contrib/plugins/cache.c qemu-7.2.0/COPYING
  if tar -xJOf "${dsc%.dsc}.debian.tar.xz" --wildcards 'debian/patches/*' |
    grep -E '^\+\+\+ [^ ]*/(include/qemu/qemu-plugin\.h|contrib/plugins/cache\.c)'; then
    echo "Debian's patches change the plugin header or cache.c: apply them here" >&2
    exit 1
  fi
  # The model refuses to load into a qemu of another plugin API.
  api=$(sed -n 's/^#define QEMU_PLUGIN_VERSION \([0-9]*\)$/\1/p' "$src/include/qemu/qemu-plugin.h")
  [ "$api" = 1 ] || { echo "qemu-plugin.h has API version $api, the model is written for 1" >&2; exit 1; }
  gcc -O2 -fPIC -shared -Wall -Wextra -Werror -std=c11 -I"$src/include/qemu" \
    -o "$dest/libarm920t.so" "$here/arm920t.c"
  # shellcheck disable=SC2046
  gcc -O2 -fPIC -shared -Wall -I"$src/include/qemu" $(pkg-config --cflags glib-2.0) \
    -o "$dest/libcache.so" "$src/contrib/plugins/cache.c" $(pkg-config --libs glib-2.0)
  echo "$key" >"$dest/stamp"
fi
echo "$dest"
