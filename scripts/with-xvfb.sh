#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, with settings apart from the user's, and
# exits with the command's status. The tests' scripts run ctest through it.
set -euo pipefail
# Tests never touch the user's own settings.
scratch=$(mktemp -d)
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME"
# A virtual X server of our own: it picks a free display itself, so parallel runs never share one,
# and it never resets between clients (a reset refuses the tests that connect meanwhile).
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
"$@"
