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
source "$root/bench/notes/with_anchor.sh"
source "$root/tests/e2e/lib/under-xvfb.sh" bench-save-artifacts
node "$root/bench/notes/save_bench.mjs" "${1:-5}" "${2:-100}"
