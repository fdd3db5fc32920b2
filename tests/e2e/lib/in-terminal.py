#!/usr/bin/python3
"""Runs the application as a terminal's foreground job, the way a person starts
it from a shell: a pseudo-terminal with an interactive bash as its session
leader, the application's command typed at its prompt. Started by
app-wrapper.sh in place of the application (the driver still reaches the
application, which connects to it by itself).

The test acts as the person at the terminal: SIGUSR1 here types Ctrl+C into
the terminal, SIGUSR2 closes it (the terminal's side of the pseudo-terminal
goes away, as when its window is closed). What the terminal shows goes to
$TOLVENAR_E2E_TERMINAL_LOG; our own pid to $TOLVENAR_E2E_PIDFILE.terminal.
"""
import os
import pty
import select
import shlex
import signal
import sys

env = os.environ
with open(env["TOLVENAR_E2E_PIDFILE"] + ".terminal", "w") as pid_file:
    pid_file.write(f"{os.getpid()}\n")

# The application writes its own pid as it starts, like app-wrapper.sh.
command = (
    'sh -c \'echo $$ >"$TOLVENAR_E2E_PIDFILE"; exec "$TOLVENAR_E2E_BINARY" "$@" '
    '>>"$TOLVENAR_E2E_STDOUT" 2>>"$TOLVENAR_E2E_STDERR"\' tolvenar '
    + " ".join(shlex.quote(argument) for argument in sys.argv[1:])
)

shell, terminal = pty.fork()
if shell == 0:
    os.environ["PS1"] = "$ "
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])

requests = []
signal.signal(signal.SIGUSR1, lambda *_: requests.append("interrupt"))
signal.signal(signal.SIGUSR2, lambda *_: requests.append("close"))
# The driver ends its browser with SIGTERM: the terminal goes with it.
signal.signal(signal.SIGTERM, lambda *_: requests.append("close"))

log = open(env["TOLVENAR_E2E_TERMINAL_LOG"], "ab", buffering=0)
os.write(terminal, command.encode() + b"\n")
while terminal is not None:
    while requests:
        request = requests.pop(0)
        if request == "interrupt":
            os.write(terminal, b"\x03")  # what a terminal sends for Ctrl+C
        elif terminal is not None:
            os.close(terminal)
            terminal = None
    if terminal is None:
        break
    try:
        ready, _, _ = select.select([terminal], [], [], 0.1)
    except InterruptedError:
        continue
    if ready:
        try:
            output = os.read(terminal, 65536)
        except OSError:  # the shell and everything on the terminal have gone
            break
        if not output:
            break
        log.write(output)
os.waitpid(shell, 0)
