#!/usr/bin/env bash
# Second launches: one running Tolvenar takes launches of this build and of
# another (today's) side by side; bench-second-launch (second_launch.cpp)
# measures each forwarding launch's CPU time and peak memory, then bursts of
# launches started at once. Not part of CI.
# Usage: TOLVENAR_BENCH_BASELINE=OTHER/tolvenar bench/startup/second_launch.sh [ROUNDS] [BURST]
# TOLVENAR_BINARY picks this build's launcher (default build/tolvenar). Run it
# under /work/bin/isolated or with no other Tolvenar running: the launches go
# to whichever instance owns the socket.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
app="${TOLVENAR_BINARY:-$root/build/tolvenar}"
baseline="${TOLVENAR_BENCH_BASELINE:?name today\'s build of the launcher in TOLVENAR_BENCH_BASELINE}"
for program in "$app" "$baseline"; do
    [[ -x "$program" ]] || { echo "no application at $program (build it first)" >&2; exit 1; }
done
build="$(dirname "$app")"
cmake -S "$root" -B "$build" -DTOLVENAR_BENCH=ON >/dev/null
cmake --build "$build" --target bench-second-launch tolvenar >/dev/null

exec 9>/tmp/tolvenar-e2e.lock
flock 9

home=$(mktemp -d /tmp/tolvenar-second-launch-XXXXXX)
first_pid=
xvfb_pid=
finish() {
    [[ -n "$first_pid" ]] && { kill "$first_pid" 2>/dev/null || true; wait "$first_pid" 2>/dev/null || true; }
    [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$home"
}
trap finish EXIT
# Both builds need a display: today's opens it before it forwards.
if [[ -z "${DISPLAY:-}" ]]; then
    source "$root/tests/e2e/lib/private-display.sh"
    start_private_xvfb "$home/xvfb.log"
fi
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$home/Documents"

# Each program runs from a copy, as in the start-up bench; the launcher
# finds its window program beside it.
mkdir -p "$home/new" "$home/baseline"
cp "$app" "$home/new/tolvenar"
[[ -x "$build/tolvenar-window" ]] && cp "$build/tolvenar-window" "$home/new/"
cp "$baseline" "$home/baseline/tolvenar"
[[ -x "$(dirname "$baseline")/tolvenar-window" ]] && cp "$(dirname "$baseline")/tolvenar-window" "$home/baseline/"

# The running instance: this build, ready once its page has chosen a space.
"$home/new/tolvenar" >"$home/first.stdout" 2>"$home/first.stderr" &
first_pid=$!
for _ in $(seq 300); do
    grep -q "最终决定加载的空间路径" "$home/first.stdout" 2>/dev/null && break
    kill -0 "$first_pid" 2>/dev/null || { cat "$home/first.stderr" >&2; exit 1; }
    sleep 0.1
done
"$build/bench-second-launch" "$home/new/tolvenar" "$home/baseline/tolvenar" "$home/first.stdout" \
    "$home/Documents" "${1:-15}" "${2:-200}"
