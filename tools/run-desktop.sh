#!/usr/bin/env bash
# Builds the intro for the desktop and runs it in a window from the staging
# folder, where a stand-in game shows the hand-over. Extra arguments go to
# CMake's configure step (for example -DINTRO_DESKTOP_TV=On288, or
# -DINTRO_MEDIA_DIR=media for a maker's media folder).
set -euo pipefail
# A media folder named relative to where the command was given, before the
# working folder changes to the project's.
args=()
for arg in "$@"; do
  case "$arg" in
    -DINTRO_MEDIA_DIR=?*)
      dir=${arg#-DINTRO_MEDIA_DIR=}
      [[ $dir = /* ]] || dir="$PWD/$dir"
      args+=("-DINTRO_MEDIA_DIR=$dir") ;;
    *) args+=("$arg") ;;
  esac
done
set -- "${args[@]+"${args[@]}"}"
cd "$(dirname "$0")/.."

tools/install-deps.sh run
cmake -S . -B build -DINTRO_PLATFORM=desktop -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF "$@"
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: DISPLAY is not set, so the intro cannot open its window." >&2
  echo "The intro is built in build/stage/intro; run it from a desktop session," >&2
  echo "or see it without a display through the capture tool described in README.md." >&2
  exit 1
fi
cd build/stage
exec ./intro
