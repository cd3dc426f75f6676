#!/usr/bin/env bash
# Builds the intro for the desktop and runs it in a window from the staging
# folder, where a stand-in game shows the hand-over. The window is twice the
# display's size; extra arguments go to CMake's configure step and override
# that (for example -DINTRO_DESKTOP_SCALE=3 or -DINTRO_DESKTOP_TV=On288), and
# -DINTRO_MEDIA_DIR=media builds it with a maker's media folder.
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
cmake -S . -B build -DINTRO_PLATFORM=desktop -DINTRO_BUILD_TESTS=OFF -DINTRO_BUILD_TOOLS=OFF \
  -DINTRO_DESKTOP_SCALE=2 "$@"
cmake --build build -j"$(nproc)"

# SDL 1.2 speaks only X11: a Wayland session serves it through XWayland's DISPLAY.
if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "Only Wayland: SDL 1.2 needs an X display, and DISPLAY is not set." >&2
    echo "Enable XWayland in your desktop session (it sets DISPLAY) and run this again." >&2
  else
    echo "No display: DISPLAY is not set, so the intro cannot open its window." >&2
  fi
  echo "The intro is built in build/stage/intro; run it from an X or XWayland session," >&2
  echo "or see it without a display through the capture tool described in makers/intro-capture/README.md." >&2
  exit 1
fi
cd build/stage
exec ./intro
