#!/usr/bin/env bash
# Start-up benchmark: the application beside the bare editor (the bare window
# of bare_window.cpp in its anchor mode over editor_page.js) and the empty bare
# window, round by round. Not part of CI. Usage: bench/startup/run.sh [RUNS]
# TOLVENAR_BINARY picks the application (default build/tolvenar);
# TOLVENAR_BENCH_BASELINE adds another build of it to the same rounds. Without
# a DISPLAY an Xvfb of its own is started. Keep no other Tolvenar running: a
# start would be handed to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
app="${TOLVENAR_BINARY:-$root/build/tolvenar}"
[[ -x "$app" ]] || { echo "no application at $app (build it first)" >&2; exit 1; }
build="$(dirname "$app")"
cmake -S "$root" -B "$build" -DTOLVENAR_BENCH=ON >/dev/null
cmake --build "$build" --target bench-bare-window >/dev/null
bash "$root/scripts/setup.sh"
(cd "$root/interface" && ANCHOR_OUT="$build/bench-startup-editor" ANCHOR_ENTRY=../../startup/editor_page.js \
    npx vite build --config ../bench/notes/anchor/vite.config.mjs)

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
node "$root/bench/startup/measure.mjs" "$app" "$build/bench-bare-window" "$build/bench-startup-editor/anchor.js" "${1:-9}"
