#!/usr/bin/env bash
# The built-in hand-over check needs a private mount namespace. Where none can
# be made it must say skipped, with the reason, whatever the reason is; where
# one is made, a failing hand-over must still fail it. Stand-ins for unshare,
# mount and the program, first on PATH, play each case; nothing is mounted.
#   namespace_skip.sh RUN_CHECK_CMAKE
set -euo pipefail
run_check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$tmp/bin/$1" && chmod +x "$tmp/bin/$1"; }
failures=0
# check_case NAME UNSHARE MOUNT EXPECT: EXPECT is "skipped" (status 0, the reason
# printed after the skip line) or "failed" (status not 0, no skip line).
check_case() {
  local name=$1 unshare=$2 mount=$3 expect=$4 status=0 out
  rm -rf "${tmp:?}/bin" "$tmp/work"
  mkdir -p "$tmp/bin"
  stand_in unshare "$unshare"
  stand_in mount "$mount"
  stand_in program 'exit 1'
  out=$(PATH="$tmp/bin:$PATH" cmake -DEMULATOR= -DPROGRAM="$tmp/bin/program" -DMODE=hand-over-built-in \
    -DWORK="$tmp/work" -P "$run_check" 2>&1) || status=$?
  local skip_line
  skip_line=$(grep 'SKIPPED: no private mount namespace' <<<"$out" || true)
  case $expect in
    skipped:*)
      if [ $status -ne 0 ] || [[ $skip_line != *"${expect#skipped:}"* ]]; then
        echo "FAIL $name: status $status, wanted skipped with '${expect#skipped:}':"; echo "$out"
        failures=$((failures + 1))
      fi ;;
    failed)
      if [ $status -eq 0 ] || [ -n "$skip_line" ]; then
        echo "FAIL $name: status $status, wanted a failure without a skip:"; echo "$out"
        failures=$((failures + 1))
      fi ;;
  esac
  [ -e "$tmp/work" ] && { echo "FAIL $name: its work folder was left behind"; failures=$((failures + 1)); }
  echo "checked: $name"
}

runs='shift 3; exec "$@"'  # unshare --mount --propagation private sh -c SCRIPT
check_case "no privilege" 'echo "unshare: unshare failed: Operation not permitted" >&2; exit 1' 'exit 0' \
  "skipped:Operation not permitted"
check_case "a chroot, whose root is no mount point" \
  'echo "unshare: cannot change root filesystem propagation: Invalid argument" >&2; exit 1' 'exit 0' \
  "skipped:cannot change root filesystem propagation: Invalid argument"
check_case "a kernel without namespaces" 'echo "unshare: unshare failed: Function not implemented" >&2; exit 1' \
  'exit 0' "skipped:Function not implemented"
check_case "a failure without words" 'exit 3' 'exit 0' "skipped:status 3"
check_case "made, but no overlay on /usr" "$runs" 'echo "mount: unknown filesystem type overlay" >&2; exit 32' \
  "skipped:unknown filesystem type overlay"
check_case "made, and the hand-over fails" "$runs" 'exit 0' failed
[ $failures -eq 0 ]
