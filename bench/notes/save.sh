#!/usr/bin/env bash
# A large space's save in the real window against its bare parts, as ratios
# per round. Not part of CI. Usage: bench/notes/save.sh [ROUNDS] [MEGABYTES,...]
# Builds the application, the command tool, the parts tool, the bare window
# and the anchor page unless TOLVENAR_BINARY names an application (the tools
# are then looked for beside it); TOLVENAR_BENCH_BASELINE may name another
# build to measure in the same rounds. Takes its turn with the end-to-end
# tests and runs under a private Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVENAR_BENCH=ON >/dev/null
    cmake --build "$root/build" -j 4 --target tolvenar tolvenar-cmd bench-space-parts bench-bare-window
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
build=$(cd "$(dirname "$TOLVENAR_BINARY")" && pwd)
bash "$root/scripts/setup.sh"
(cd "$root/interface" && ANCHOR_OUT="$build/bench-notes-anchor" npx vite build --config ../bench/notes/anchor/vite.config.mjs)
source "$root/tests/e2e/lib/under-xvfb.sh" bench-save-artifacts
node "$root/bench/notes/save_bench.mjs" "${1:-5}" "${2:-100}"
