#!/usr/bin/env bash
# Notes in the real window: keystrokes, note switches, unlock and save of a
# 10 MB space, beside their parts. Not part of CI. Usage: bench/notes/run.sh [ROUNDS] [TEXT_SHARE]
# Builds the application and the parts tool unless TOLVENAR_BINARY names an
# application (the tool is then looked for beside it); takes its turn with the
# end-to-end tests and runs under a private Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVENAR_BENCH=ON >/dev/null
    cmake --build "$root/build" -j 4 --target tolvenar bench-space-parts
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
source "$root/tests/e2e/lib/under-xvfb.sh" bench-notes-artifacts
node "$root/bench/notes/notes_bench.mjs" "${1:-7}" "${2:-0.25}"
