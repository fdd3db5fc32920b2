"""Runs build/tolvenar-cmd: one command, its arguments as JSON on standard input."""

import json
import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("TOLVENAR_CMD", ROOT / "build" / "tolvenar-cmd"))


class Answer:
    """Exit status 0: success, 1: a failure answer, 2: a name the dispatcher does not handle."""

    def __init__(self, status, output):
        self.status = status
        self.output = output
        try:
            self.value = json.loads(output)
        except ValueError:
            self.value = output.rstrip("\n")

    @property
    def ok(self):
        return self.status == 0

    @property
    def text(self):
        return self.value if isinstance(self.value, str) else json.dumps(self.value)

    def __repr__(self):
        return f"Answer(status={self.status}, value={self.text[:200]!r})"


def request_bytes(arguments):
    return json.dumps(arguments).encode("utf-8")


def run(name, arguments, prefix=(), cwd=None, env=None, keep_xfsz_ignored=False, timeout=120):
    """Runs one command to its end. With keep_xfsz_ignored the child inherits an
    ignored SIGXFSZ, so that exceeding a file-size limit fails the write with an
    error instead of ending the process."""
    completed = subprocess.run(
        [*prefix, str(BINARY), name, "-"],
        input=request_bytes(arguments),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=cwd,
        env=env,
        timeout=timeout,
        restore_signals=not keep_xfsz_ignored,
    )
    answer = Answer(completed.returncode, completed.stdout.decode("utf-8", "replace"))
    answer.stderr = completed.stderr.decode("utf-8", "replace")
    return answer


def save(path, password, content, **options):
    return run("save_vault", {"filename": str(path), "password": password, "content": content},
               **options)


def load(path, password, **options):
    return run("load_vault", {"filename": str(path), "password": password}, **options)


# Numeric ids for the unprivileged users the fault checks run as (no account
# entries needed): directory permissions bind them, unlike root.
USER_A = 61001
USER_B = 61002
SHARED_GROUP = 61000


def as_user(uid, groups=()):
    """A command prefix that runs as `uid` (needs root), with `groups` as its
    supplementary groups and its own id as its primary group."""
    group_option = "--groups=" + ",".join(map(str, groups)) if groups else "--clear-groups"
    return ("setpriv", f"--reuid={uid}", f"--regid={uid}", group_option)


def data_environment(data_home):
    """The environment with the application's data directory under `data_home`."""
    return {**os.environ, "XDG_DATA_HOME": str(data_home), "HOME": str(data_home)}
