# Sourced by the stages that drive the real application window. Builds the
# application unless TOLVENAR_BINARY names one, makes the artefact folder
# (named by $1 under the binary's folder, unless TOLVENAR_E2E_ARTIFACTS is set),
# takes the turn on the single-instance socket (one per user and machine: two
# runs at once would hand their launches to each other) and starts a private
# Xvfb on a display it picks itself, exporting DISPLAY, with a window manager
# on it as on a desktop (TOLVENAR_E2E_WM: "openbox", the default, or "none"
# for a bare X server).
# Needs $root.
bash "$root/scripts/setup.sh"

if [[ -z "${TOLVENAR_BINARY:-}" ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j "$(nproc)" --target tolvenar
    export TOLVENAR_BINARY="$root/build/tolvenar"
fi
[[ -x "$TOLVENAR_BINARY" ]] || { echo "no application binary at $TOLVENAR_BINARY" >&2; exit 1; }
export TOLVENAR_E2E_ARTIFACTS="${TOLVENAR_E2E_ARTIFACTS:-$(dirname "$TOLVENAR_BINARY")/$1}"
rm -rf "$TOLVENAR_E2E_ARTIFACTS"
mkdir -p "$TOLVENAR_E2E_ARTIFACTS"

exec 9>/tmp/tolvenar-e2e.lock
flock 9

source "$root/tests/e2e/lib/private-display.sh"
xvfb_pid=
wm_pid=
stop_display() {
    [[ -n "$wm_pid" ]] && { kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; }
    [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
}
trap stop_display EXIT
start_private_xvfb "$TOLVENAR_E2E_ARTIFACTS/xvfb.log" || exit 1

export TOLVENAR_E2E_WM="${TOLVENAR_E2E_WM:-openbox}"
case "$TOLVENAR_E2E_WM" in
    none) ;;
    openbox)
        openbox --sm-disable >"$TOLVENAR_E2E_ARTIFACTS/openbox.log" 2>&1 &
        wm_pid=$!
        # Managing once it has announced itself on the root window.
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            kill -0 "$wm_pid" 2>/dev/null || { cat "$TOLVENAR_E2E_ARTIFACTS/openbox.log" >&2; exit 1; }
            sleep 0.1
        done
        ;;
    *) echo "unknown window manager TOLVENAR_E2E_WM=$TOLVENAR_E2E_WM (openbox or none)" >&2; exit 1 ;;
esac
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
