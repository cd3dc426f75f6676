#!/usr/bin/env bash
# Builds the browser page and serves it on this machine only (127.0.0.1):
#   tools/run-web.sh [PORT]     (default: a free port the system chooses)
# Open the printed address, then click or press a key. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build-web.sh
echo "Serving build-web/ (Ctrl-C stops); open this address in a browser:"
exec /usr/bin/python3 tools/web/web_server.py build-web "${1:-0}"
