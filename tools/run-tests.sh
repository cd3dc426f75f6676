#!/usr/bin/env bash
# The test command: installs what the tests need, then runs every leg in
# turn (tools/README.md says what each one does). CI runs it on a clean clone.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
tools/tests/desktop.sh               # the desktop suite, the browser tests included
tools/tests/sanitizers.sh            # the suite again under ASan and UBSan
tools/tests/valgrind.sh build-tests  # one full run under memcheck
tools/tests/arm.sh                   # the suite for ARM under qemu
tools/tests/handheld.sh build-tests  # the handheld's static program and its checks
