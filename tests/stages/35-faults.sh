#!/usr/bin/env bash
# Fault injection over build/tolvenar-cmd: saves that fail part-way (file-size
# limit, full filesystem, read-only directory) and saves that must go in place
# (a directory without write permission, a sticky or group-writable directory,
# a bind-mounted file), the SIGKILL loop during large saves in a writable
# directory and in one without write permission, the open under a memory
# limit, and the search for secrets left in the process's memory.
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
KILL_LOOP_COUNT=${KILL_LOOP_LOCKED_COUNT:-30} python3 kill_loop.py --locked-directory
python3 memory_limit.py
python3 secret_residue.py "$scan"
