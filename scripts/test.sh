#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests, then each stage in
# tests/stages/ in name order (interface tests, end-to-end, sanitizers, fuzzing...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")
for stage in "$root"/tests/stages/*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage")"
  bash "$stage"
done
echo "all tests passed"
