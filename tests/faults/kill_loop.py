"""Kills `tolvenar-cmd save_vault` with SIGKILL at random moments while it
replaces a large space, many times over. After every kill the vault must open
with the old or the new content and password, never anything else.

KILL_LOOP_COUNT (default 100) sets the number of rounds, KILL_LOOP_MIB the
size of the space in MiB (default 4). A round whose kill leaves a new side
file behind was killed while the new file was being written.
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


def start_save(vault, password, content, request_file):
    request_file.write_bytes(cmd.request_bytes(
        {"filename": str(vault), "password": password, "content": content}))
    with open(request_file, "rb") as stdin:
        return subprocess.Popen([str(cmd.BINARY), "save_vault", "-"], stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for_new_entry(directory, before, process, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        if set(directory.iterdir()) - before:
            return
        time.sleep(0.0002)


def main():
    rounds = int(os.environ.get("KILL_LOOP_COUNT", "100"))
    size = int(os.environ.get("KILL_LOOP_MIB", "4")) << 20
    seed = int(os.environ.get("KILL_LOOP_SEED", str(int(time.time()))))
    chooser = random.Random(seed)
    work = Path(tempfile.mkdtemp(prefix="tolvenar-kill-"))
    request_file = work.parent / (work.name + ".request")
    vault = work / "space.hvault"
    try:
        old = (space_content(0, size), "password 0")
        made = cmd.save(vault, old[1], old[0])
        if not made.ok:
            raise SystemExit(f"cannot write the first vault: {made}")

        # How long one whole save takes, to spread the kills over all of it.
        started = time.monotonic()
        start_save(vault, old[1], old[0], request_file).wait()
        duration = time.monotonic() - started
        # A generous guess at how long the file itself takes to write.
        write_time = min(duration / 4, 0.05 + size / 200e6)

        outcomes = {"old": 0, "new": 0}
        during_write = 0
        bad = 0
        for generation in range(1, rounds + 1):
            new = (space_content(generation, size), f"password {generation}")
            before = set(work.iterdir())
            process = start_save(vault, new[1], new[0], request_file)
            if generation % 3 == 0:
                # Anywhere in the whole run: reading, sealing, writing, after.
                time.sleep(chooser.uniform(0, duration * 1.1))
            else:
                # While the new file is being written: as soon as a new entry
                # shows in the directory, plus a random part of a write.
                wait_for_new_entry(work, before, process, duration * 2)
                time.sleep(chooser.uniform(0, write_time))
            process.send_signal(signal.SIGKILL)
            process.wait()

            if set(work.iterdir()) - before:
                during_write += 1
            if cmd.load(vault, new[1]).value == new[0]:
                outcomes["new"] += 1
                old = new
            elif (opened := cmd.load(vault, old[1])).ok and opened.value == old[0]:
                outcomes["old"] += 1
            else:
                bad += 1
                print(f"round {generation}: the vault opens with neither content: {opened}")
                kept = Path(os.environ.get("KILL_LOOP_KEEP", "/tmp")) / f"bad-vault-{generation}.hvault"
                shutil.copy(vault, kept)
                print(f"  kept as {kept}; old password {old[1]!r}, new password {new[1]!r}")
                break

        print(f"kill loop: {rounds} rounds of {size >> 20} MiB (seed {seed}, one save "
              f"{duration * 1000:.0f} ms): {outcomes['old']} old, {outcomes['new']} new, "
              f"{bad} bad; {during_write} kills left a side file (killed while writing), "
              f"{len(list(work.iterdir())) - 1} side files left in the end")
        return 1 if bad else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
        request_file.unlink(missing_ok=True)


if __name__ == "__main__":
    sys.exit(main())
