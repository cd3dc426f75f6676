#!/usr/bin/env bash
# The house style: every C and C++ file as the root's .clang-format has it,
# every shell script of tools/, bench/ and .ci/ clean under shellcheck.
#
#   tools/check-style.sh [--fix] [--root DIR]
#
# Exits 1 naming each file that is out of style, with the command that
# fixes it; --fix formats the C and C++ files in place instead (shellcheck's
# findings are left to a person). --root checks another tree (the tests use
# it on a small fixture); by default the project's own folder.
set -euo pipefail

fix=0
root=$(cd "$(dirname "$0")/.." && pwd)
while [ $# -gt 0 ]; do
  case "$1" in
    --fix) fix=1; shift ;;
    --root) root=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--fix] [--root DIR]" >&2; exit 2 ;;
  esac
done
cd "$root"

here=$(dirname "$(realpath "$0")")
"$here/install-deps.sh" style

# The project's files, without build folders: git's list where there is a
# checkout, else the tree itself (a source archive has no .git).
list_files() {
  if [ -e .git ] && command -v git >/dev/null && git rev-parse --show-toplevel >/dev/null 2>&1 &&
    [ "$(git rev-parse --show-toplevel)" = "$root" ]; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local names=() p
    for p in "$@"; do names+=(-o -name "$p"); done
    find . \( -name .git -o -name 'build' -o -name 'build-*' \) -prune -o -type f \
      \( "${names[@]:1}" \) -print | sed 's|^\./||' | sort
  fi
}

mapfile -t sources < <(list_files '*.c' '*.h' '*.cpp' '*.hpp' '*.cc')
mapfile -t scripts < <(list_files '*.sh' | grep -E '^(tools|bench|\.ci)/' || true)
[ -f .ci/run ] && scripts+=(.ci/run)

status=0
if [ ${#sources[@]} -gt 0 ]; then
  if [ $fix -eq 1 ]; then
    clang-format -i "${sources[@]}"
  else
    unformatted=()
    for f in "${sources[@]}"; do
      clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
      printf 'not in the house format (.clang-format): %s\n' "${unformatted[@]}" >&2
      echo "fix with: clang-format -i ${unformatted[*]}   (or tools/check-style.sh --fix)" >&2
      status=1
    fi
  fi
fi
if [ ${#scripts[@]} -gt 0 ] && ! shellcheck -f gcc "${scripts[@]}" >&2; then
  echo "shellcheck found the problems above: mend them, or say why with a '# shellcheck disable=SC....' line" >&2
  status=1
fi
[ $status -eq 0 ] && echo "style: ${#sources[@]} C/C++ files formatted, ${#scripts[@]} scripts clean under shellcheck"
exit $status
