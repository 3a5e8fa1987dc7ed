#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests under a virtual X server.
# The arguments go to ctest (-R 'Regex' runs a subset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
"$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "${KARVELLO_JOBS:-$(nproc)}" "$@"
