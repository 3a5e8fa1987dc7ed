#!/usr/bin/env bash
# Configures and builds Karvello into build/ (or $KARVELLO_BUILD_DIR); $KARVELLO_CONFIGURE holds
# further configuration options, such as another compiler or the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_BUILD_DIR:-$root/build}
# Paths relative to the checkout, so a clone in another folder reuses the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Configuration's progress is shown only when it fails, beside its errors, so that what it
# found and did not find explains them; its warnings are always shown.
configured=$(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${KARVELLO_BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" \
  ${KARVELLO_CONFIGURE:-}) || { printf '%s\n' "$configured" >&2; exit 1; }
cmake --build "$build" -j "${KARVELLO_JOBS:-$(nproc)}" "$@"
