#!/usr/bin/env bash
# The test command: installs what the tests need, then runs every leg in
# turn (tools/README.md says what each one does). CI runs it on a clean clone.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
# The virtual handheld's kernel needs nothing of the legs and takes minutes:
# it builds beside them at the lowest priority, on time they leave idle.
mkdir -p build-gp2x
nice -n 19 tools/build-virtual-handheld.sh --kernel-only >build-gp2x/kernel-build.log 2>&1 &
kernel_build=$!
trap 'kill "$kernel_build" 2>/dev/null || true' EXIT

tools/tests/desktop.sh               # the desktop suite, the browser tests included
tools/tests/sanitizers.sh            # the suite again under ASan and UBSan
tools/tests/valgrind.sh build-tests  # one full run under memcheck
tools/tests/arm.sh                   # the suite for ARM under qemu
tools/tests/handheld.sh build-tests  # the handheld's static program and its checks
wait "$kernel_build" || { cat build-gp2x/kernel-build.log >&2; echo "the virtual handheld's kernel did not build" >&2; exit 1; }
# A pin the archive no longer has is said in the log; say it here too.
grep '^debian-binary: ' build-gp2x/kernel-build.log >&2 || true
tools/tests/virtual-handheld.sh build-tests  # the same program on an ARM kernel
