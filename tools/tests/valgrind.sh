#!/usr/bin/env bash
# One full run of the built intro under valgrind's memcheck: SDL's dummy video
# driver, button 9 pressed after 300 frames by the test pad injector, from a
# folder without the game, so that the program ends and the leak check runs.
# Usage: tools/tests/valgrind.sh [BUILD_DIR]   (default: build-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-tests}")

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$build/intro" ] || { echo "$build/intro is not built" >&2; exit 1; }
injector=$(realpath "$(find "$build/tests" -name libpad_injector.so | head -n 1)")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

cd "$folder"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy INTRO_TEST_PRESSES=300:9 LD_PRELOAD="$injector" \
  timeout 900 valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    "$build/intro" > "$folder/out.txt" 2> "$folder/valgrind.txt" || {
  cat "$folder/valgrind.txt" >&2
  echo "valgrind found errors in the intro's run" >&2
  exit 1
}
grep -E "ERROR SUMMARY|definitely lost|in use at exit" "$folder/valgrind.txt"
expected=$'register all the drivers\nregister MOD loader\ninitialize the library'
[ "$(cat "$folder/out.txt")" = "$expected" ] || { echo "unexpected output:"; cat "$folder/out.txt"; exit 1; }
echo "valgrind: clean run of 300 frames"
