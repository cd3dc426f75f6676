#!/usr/bin/env bash
# Remakes docs/images/make-it-your-own.png for the README: frame 420 of the
# intro with its own media beside the same frame with a maker's media made by
# intro-media from files of Debian packages (desktop-base's wallpaper,
# Liberation Sans Bold) and a short text. Needs ImageMagick to put the two
# side by side (tools/install-deps.sh test brings everything).
set -euo pipefail
cd "$(dirname "$0")/.."

# A build of its own, with the committed media whatever build/ is set to.
cmake -S . -B build-readme -DINTRO_BUILD_TESTS=OFF -DINTRO_MEDIA_DIR= >/dev/null
cmake --build build-readme --target intro-capture intro-media -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-readme/intro-capture --out "$work/before" --frames 420 >/dev/null
printf '%s\n' "Welcome to our game! Picture, letters and words of our own." >"$work/story.txt"
build-readme/intro-media picture /usr/share/desktop-base/emerald-theme/grub/grub-16x9.png --out "$work/media" >/dev/null
build-readme/intro-media font /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf --out "$work/media" >/dev/null
build-readme/intro-media message "$work/story.txt" --out "$work/media" >/dev/null

mkdir -p docs/images
# The preview stacks frames 420, 450 and 480: the first is the top 240 rows.
convert "$work/before/frame-00420.png" "$work/media/preview.png[320x240+0+0]" -background white -splice 4x0 \
  +append -chop 4x0 docs/images/make-it-your-own.png
ls -l docs/images/make-it-your-own.png
