# Sourced: start_private_xvfb LOG starts an Xvfb (1920 x 1080) on a display
# that the server picks itself (-displayfd), sets xvfb_pid and exports
# DISPLAY. Probing lock files here would miss a server that this shell cannot
# see (another mount namespace, a container sharing the network); the server
# itself finds every display that is taken when it cannot listen on it.
start_private_xvfb() {
    local log=$1 number_file display=
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
    xvfb_pid=$!
    # The number, with its line feed, is written once the server accepts clients.
    for _ in $(seq 100); do
        if [[ $(wc -l <"$number_file") -ge 1 ]]; then
            display=$(head -n 1 "$number_file")
            break
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    if [[ -z "$display" ]]; then
        echo "Xvfb did not start:" >&2
        cat "$log" >&2
        return 1
    fi
    export DISPLAY=":$display"
}
