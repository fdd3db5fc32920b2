#!/usr/bin/env bash
# Start-up benchmark: the application beside a bare WebKitGTK window (built
# here from bare_window.cpp). Not part of CI. Usage: bench/startup/run.sh [RUNS]
# TOLVENAR_BINARY picks the application (default build/tolvenar). Without a
# DISPLAY an Xvfb of its own is started. Keep no other Tolvenar running: a
# start would be handed to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
app="${TOLVENAR_BINARY:-$root/build/tolvenar}"
[[ -x "$app" ]] || { echo "no application at $app (build it first)" >&2; exit 1; }
build="$(dirname "$app")"
cmake -S "$root" -B "$build" -DTOLVENAR_BENCH=ON >/dev/null
cmake --build "$build" --target bench-bare-window >/dev/null

# Takes turns with the end-to-end tests: the single-instance socket is one
# per user, and a start handed to another running instance measures nothing.
exec 9>/tmp/tolvenar-e2e.lock
flock 9

if [[ -z "${DISPLAY:-}" ]]; then
    source "$root/tests/e2e/lib/private-display.sh"
    xvfb_pid=
    trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
    start_private_xvfb "$build/bench-startup-xvfb.log"
fi
node "$root/bench/startup/measure.mjs" "$app" "$build/bench-bare-window" "${1:-7}"
