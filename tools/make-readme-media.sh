#!/usr/bin/env bash
# Remakes the README's pictures with intro-capture: docs/images/intro.png (one
# frame with a full line of text), docs/images/scroller.gif (four seconds
# of the scroller at 30 pictures a second) and docs/images/intro.mp4 (the
# first ten seconds with their sound, each pixel a 2 x 2 block).
set -euo pipefail
cd "$(dirname "$0")/.."

# A folder of its own, with the committed media: build/ may hold a maker's.
cmake -S . -B build-readme -DINTRO_BUILD_TESTS=OFF -DINTRO_MEDIA_DIR= >/dev/null
cmake --build build-readme --target intro-capture -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-readme/intro-capture --out "$work" --frames 520 --gif 400-639 --gif-step 2
build-readme/intro-capture --video "$work/intro.mp4" --seconds 10 --scale 2

mkdir -p docs/images
cp "$work/frame-00520.png" docs/images/intro.png
cp "$work/scroller.gif" docs/images/scroller.gif
cp "$work/intro.mp4" docs/images/intro.mp4
ls -l docs/images/intro.png docs/images/scroller.gif docs/images/intro.mp4
