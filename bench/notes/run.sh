#!/usr/bin/env bash
# Notes in the real window beside the bare-editor anchor: unlock, note
# switches and keystrokes in a 10 MB space and in long notes, as ratios per
# round. Not part of CI. Usage: bench/notes/run.sh [ROUNDS] [TEXT_SHARE] [PARAGRAPHS,...]
# Builds the application, the parts tool, the bare window and the anchor page
# unless TOLVENAR_BINARY names an application (the tools are then looked for
# beside it); takes its turn with the end-to-end tests and runs under a
# private Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/notes/with_anchor.sh"
source "$root/tests/e2e/lib/under-xvfb.sh" bench-notes-artifacts
node "$root/bench/notes/notes_bench.mjs" "${1:-5}" "${2:-0.25}" "${3:-25000,50000,100000}"
