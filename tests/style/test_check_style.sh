#!/usr/bin/env bash
# tools/check-style.sh on small trees: it passes a tree in style, and names
# an unformatted source or a script shellcheck faults, with the fix, both in
# a plain folder (a source archive) and in a git checkout; files under build
# folders are never checked.
# shellcheck disable=SC2016 # the fixture scripts are written literally
set -euo pipefail
check=$(realpath "$(dirname "$0")/../../tools/check-style.sh")
clang_format_file=$(realpath "$(dirname "$0")/../../.clang-format")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# make_tree DIR: a tree in style, with an unformatted file in a build folder;
# a git checkout when the cases are run as one.
make_tree() {
  mkdir -p "$1/src" "$1/tools" "$1/build-x"
  if [ "$as_git" -eq 1 ]; then
    git -C "$1" init -q
    printf 'build-*/\n' >"$1/.gitignore"
  fi
  cp "$clang_format_file" "$1/.clang-format"
  printf 'int twice(int x) { return 2 * x; }\n' >"$1/src/ok.cpp"
  printf '#!/usr/bin/env bash\necho "$1"\n' >"$1/tools/ok.sh"
  printf 'int  messy( int x ){return x;}\n' >"$1/build-x/generated.cpp"
}

# expect NAME DIR STATUS [TEXT...]: the check on DIR exits STATUS and says each TEXT.
expect() {
  local name=$1 dir=$2 want=$3 got=0 text
  shift 3
  "$check" --root "$dir" >"$work/out" 2>&1 || got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: status $got, expected $want"; cat "$work/out"; failures=$((failures + 1)); return
  fi
  for text in "$@"; do
    grep -qF -- "$text" "$work/out" || {
      echo "FAIL $name: no '$text' in:"; cat "$work/out"; failures=$((failures + 1)); return; }
  done
  echo "ok   $name"
}

run_cases() {
  local kind=$1 base=$2
  make_tree "$base/clean"
  expect "$kind: a tree in style passes" "$base/clean" 0 "1 C/C++ files"
  make_tree "$base/format"
  printf 'int  messy( int x ){return x;}\n' >"$base/format/src/messy.cpp"
  expect "$kind: an unformatted file is named with its fix" "$base/format" 1 \
    "src/messy.cpp" "clang-format -i src/messy.cpp"
  make_tree "$base/shell"
  printf '#!/usr/bin/env bash\nrm -rf $1/tmp\n' >"$base/shell/tools/bad.sh"
  expect "$kind: a script shellcheck faults is named" "$base/shell" 1 "tools/bad.sh" "SC2086"
}

as_git=0
run_cases "plain folder" "$work/plain"
if command -v git >/dev/null; then
  as_git=1
  run_cases "git checkout" "$work/git"
else
  echo "git is not installed: only the plain-folder cases ran"
fi
[ $failures -eq 0 ]
