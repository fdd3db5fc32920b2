#!/usr/bin/env bash
# Fault injection over build/tolvenar-cmd: saves that fail part-way (file-size
# limit, full filesystem, read-only directory), the SIGKILL loop during large
# saves, and the search for secrets left in the process's memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"

build=${TOLVENAR_BUILD:-$root/build}
if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake --build "$build" -j "$(nproc)" --target tolvenar-cmd
else
    bash "$root/scripts/build.sh"
fi
export TOLVENAR_CMD="$build/tolvenar-cmd"

scan="$build/faults/libsecretscan.so"
mkdir -p "$(dirname "$scan")"
cc -O1 -g -shared -fPIC -o "$scan" "$root/tests/faults/secret_scan.c" -largon2

cd "$root/tests/faults"
python3 save_failures.py
python3 kill_loop.py
python3 secret_residue.py "$scan"
