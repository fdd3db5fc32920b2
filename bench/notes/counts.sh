#!/usr/bin/env bash
# Spaces of many short notes in the real window: the application's figures as
# the number of notes grows, as ratios per round of the largest space to the
# smallest. Not part of CI. Usage: bench/notes/counts.sh [ROUNDS] [COUNTS]
# (default 5 rounds of 10,1000,5000,20000 notes). Builds the application
# unless TOLVENAR_BINARY names one; TOLVENAR_BENCH_BASELINE adds another build
# of it to the same rounds. Takes its turn with the end-to-end tests and runs
# under a private Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j 4 --target tolvenar tolvenar-cmd
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
source "$root/tests/e2e/lib/under-xvfb.sh" bench-counts-artifacts
node "$root/bench/notes/count_bench.mjs" "${1:-5}" "${2:-10,1000,5000,20000}"
