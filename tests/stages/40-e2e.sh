#!/usr/bin/env bash
# End-to-end tests: the real application window under Xvfb, driven through
# WebKitWebDriver, one test file after another (tests/e2e/*.test.mjs).
# TOLVENAR_BINARY picks another build of the application (default build/tolvenar).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"

if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j "$(nproc)" --target tolvenar
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
[[ -x "$TOLVENAR_BINARY" ]] || { echo "no application binary at $TOLVENAR_BINARY" >&2; exit 1; }
export TOLVENAR_E2E_ARTIFACTS="${TOLVENAR_E2E_ARTIFACTS:-$(dirname "$TOLVENAR_BINARY")/e2e-artifacts}"
rm -rf "$TOLVENAR_E2E_ARTIFACTS"
mkdir -p "$TOLVENAR_E2E_ARTIFACTS"

# The single-instance socket is one per user and machine: two runs at once
# would hand their launches to each other, so runs take turns.
exec 9>/tmp/tolvenar-e2e.lock
flock 9

display=90
while [[ -e /tmp/.X${display}-lock || -e /tmp/.X11-unix/X${display} ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$TOLVENAR_E2E_ARTIFACTS/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [[ -S /tmp/.X11-unix/X${display} ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$TOLVENAR_E2E_ARTIFACTS/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$display"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

failed=()
for file in "$root"/tests/e2e/*.test.mjs; do
    [[ -e "$file" ]] || continue
    echo "-- $(basename "$file")"
    if ! timeout 600 node --test "$file"; then
        failed+=("$(basename "$file")")
    fi
done
if ((${#failed[@]})); then
    echo "end-to-end failures in: ${failed[*]} (artifacts in $TOLVENAR_E2E_ARTIFACTS)" >&2
    exit 1
fi
echo "end-to-end tests passed"
