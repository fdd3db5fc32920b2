#!/bin/sh
# Started by WebKitWebDriver in place of the application: records the pid and
# keeps the application's own output, then becomes the application (exec keeps
# the pid and the environment the driver prepared). With
# TOLVENAR_E2E_TERMINAL_LOG set, the application runs in a terminal of its
# own instead (in-terminal.py).
if [ -n "$TOLVENAR_E2E_TERMINAL_LOG" ]; then
    exec /usr/bin/python3 "$(dirname "$0")/in-terminal.py" "$@"
fi
echo $$ >"$TOLVENAR_E2E_PIDFILE"
exec "$TOLVENAR_E2E_BINARY" "$@" >>"$TOLVENAR_E2E_STDOUT" 2>>"$TOLVENAR_E2E_STDERR"
