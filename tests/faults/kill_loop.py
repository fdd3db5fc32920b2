"""Kills `tolvenar-cmd save_vault` with SIGKILL at random moments while it
replaces a large space, many times over. After every kill the vault must open
with the old or the new content and password, never anything else.

KILL_LOOP_COUNT (default 100) sets the number of rounds, KILL_LOOP_MIB the
size of the space in MiB (default 4). A round whose kill leaves a new side
file behind was killed while the new file was being written. Each save
removes the side files that killed saves left, so at most one remains.

With --locked-directory the vault's directory has no write permission (the
saves run as an unprivileged user when this runs as root), so every save
writes the file in place behind a copy of the old one in the application's
data directory; a round whose kill leaves that copy was killed while the
file was being written, and the next load must put the old file back.
Nothing may remain beside the vault or in the data directory.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import tolvenar_cmd as cmd


def space_content(generation, size):
    filler = os.urandom(size // 2).hex()
    return f'[{{"id":"{generation}","title":"generation {generation}","content":"<p>{filler}</p>"}}]'


class Runner:
    """How the commands run: directly, or in the locked-directory mode as an
    unprivileged user with a data directory of its own."""

    def __init__(self, work, locked):
        self.prefix = ()
        self.env = None
        self.journal = None
        if not locked:
            return
        self.data = work.parent / (work.name + ".data")
        self.data.mkdir()
        self.journal = self.data / "org.tolvenar.app" / "interrupted-saves"
        self.env = cmd.data_environment(self.data)
        if os.geteuid() == 0:
            self.prefix = cmd.as_user(cmd.USER_A)
            for path in (work, self.data):
                os.chown(path, cmd.USER_A, cmd.USER_A)

    def options(self):
        return {"prefix": self.prefix, "env": self.env}

    def start_save(self, vault, password, content, request_file):
        request_file.write_bytes(cmd.request_bytes(
            {"filename": str(vault), "password": password, "content": content}))
        with open(request_file, "rb") as stdin:
            return subprocess.Popen([*self.prefix, str(cmd.BINARY), "save_vault", "-"],
                                    stdin=stdin, env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)


def entries(directory):
    return set(directory.iterdir()) if directory.exists() else set()


def written_state(directory, vault):
    """What changes once a save begins writing: a new entry in the watched
    directory, or the vault file itself."""
    try:
        status = vault.stat()
        mark = (status.st_size, status.st_mtime_ns)
    except FileNotFoundError:
        mark = None
    return entries(directory), mark


def wait_for_writing(directory, vault, before, process, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        now = written_state(directory, vault)
        if now[0] - before[0] or now[1] != before[1]:
            return
        time.sleep(0.0002)


def main():
    locked = "--locked-directory" in sys.argv[1:]
    rounds = int(os.environ.get("KILL_LOOP_COUNT", "100"))
    size = int(os.environ.get("KILL_LOOP_MIB", "4")) << 20
    seed = int(os.environ.get("KILL_LOOP_SEED", str(int(time.time()))))
    chooser = random.Random(seed)
    work = Path(tempfile.mkdtemp(prefix="tolvenar-kill-"))
    work.chmod(0o755)
    request_file = work.parent / (work.name + ".request")
    vault = work / "space.hvault"
    runner = Runner(work, locked)
    try:
        old = (space_content(0, size), "password 0")
        made = cmd.save(vault, old[1], old[0], **runner.options())
        if not made.ok:
            raise SystemExit(f"cannot write the first vault: {made}")
        if locked:
            work.chmod(0o555)

        # How long one whole save takes, to spread the kills over all of it,
        # and how long its writing takes, from the first sign of it to the end.
        # Where a save shows that it has begun writing:
        watched = runner.journal if locked else work
        before = written_state(watched, vault)
        started = time.monotonic()
        process = runner.start_save(vault, old[1], old[0], request_file)
        wait_for_writing(watched, vault, before, process, 60)
        writing_started = time.monotonic()
        process.wait()
        duration = time.monotonic() - started
        write_time = (time.monotonic() - writing_started) * 1.2
        if write_time <= 0.001:
            # A generous guess when the writing went unseen.
            write_time = min(duration / 4, 0.05 + size / 200e6)

        outcomes = {"old": 0, "new": 0}
        during_write = 0
        bad = 0
        for generation in range(1, rounds + 1):
            new = (space_content(generation, size), f"password {generation}")
            before = written_state(watched, vault)
            process = runner.start_save(vault, new[1], new[0], request_file)
            if generation % 3 == 0:
                # Anywhere in the whole run: reading, sealing, writing, after.
                time.sleep(chooser.uniform(0, duration * 1.1))
            else:
                # While the new file is being written: as soon as a new entry
                # shows in the directory, plus a random part of a write.
                wait_for_writing(watched, vault, before, process, duration * 2)
                time.sleep(chooser.uniform(0, write_time))
            process.send_signal(signal.SIGKILL)
            process.wait()

            if entries(watched) - before[0]:
                during_write += 1
            if cmd.load(vault, new[1], **runner.options()).value == new[0]:
                outcomes["new"] += 1
                old = new
            elif ((opened := cmd.load(vault, old[1], **runner.options())).ok
                  and opened.value == old[0]):
                outcomes["old"] += 1
            else:
                bad += 1
                print(f"round {generation}: the vault opens with neither content: {opened}")
                kept = Path(os.environ.get("KILL_LOOP_KEEP", "/tmp")) / f"bad-vault-{generation}.hvault"
                shutil.copy(vault, kept)
                print(f"  kept as {kept}; old password {old[1]!r}, new password {new[1]!r}")
                break

        beside = len(list(work.iterdir())) - 1
        copies = len(entries(runner.journal)) if locked else 0
        where = "in a directory without write permission" if locked else "in a writable directory"
        left = (f"{copies} copies left in the data directory" if locked
                else f"{beside} side files left in the end")
        print(f"kill loop {where}: {rounds} rounds of {size >> 20} MiB (seed {seed}, one save "
              f"{duration * 1000:.0f} ms): {outcomes['old']} old, {outcomes['new']} new, "
              f"{bad} bad; {during_write} kills left a "
              f"{'copy of the old file' if locked else 'side file'} (killed while writing), {left}")
        # Each save clears what earlier killed saves left; the last kill's may
        # stay (at most one: a load also clears unfinished copies).
        leftovers = (beside != 0 or copies > 1) if locked else beside > 1
        if leftovers:
            names = sorted(entry.name for entry in entries(runner.journal)) if locked else []
            print(f"kill loop: killed saves left files behind {names}")
        return 1 if bad or leftovers else 0
    finally:
        work.chmod(0o755)
        shutil.rmtree(work, ignore_errors=True)
        if runner.journal is not None:
            shutil.rmtree(runner.data, ignore_errors=True)
        request_file.unlink(missing_ok=True)


if __name__ == "__main__":
    sys.exit(main())
