#!/usr/bin/env bash
# Installs what is missing, builds Karvello and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Karvello KarvelloCMD
exec "${KARVELLO_BUILD_DIR:-$root/build}/app/Karvello" "$@"
