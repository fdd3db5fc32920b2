"""Saves that fail part-way: the answer names the system's error, the previous
vault still opens with the previous password, and no side file is left.

Cases: a file-size limit (prlimit --fsize) below the new file's size, a full
small filesystem, and a read-only directory. The two filesystem cases mount a
small tmpfs and need root; without it they are skipped with a note (as a
normal user the read-only directory is a directory without write permission).
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import tolvenar_cmd as cmd

OLD_PASSWORD = "old password \u00e9"
OLD_CONTENT = '[{"id":"1","title":"kept","content":"<p>the previous space</p>"}]'
NEW_PASSWORD = "new password"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("  FAIL:", message)


def large_content(size):
    filler = os.urandom(size // 2).hex()
    return '[{"id":"2","title":"big","content":"<p>' + filler + '</p>"}]'


def expect_intact(directory, vault, case):
    opened = cmd.load(vault, OLD_PASSWORD)
    check(opened.ok and opened.value == OLD_CONTENT,
          f"{case}: the previous vault no longer opens with the previous password: {opened}")
    left = sorted(entry.name for entry in Path(directory).iterdir())
    check(left == [vault.name], f"{case}: files left in the directory: {left}")


def expect_failure(answer, errno_number, case):
    print("  answer:", answer.text)
    check(answer.status == 1, f"{case}: expected a failure answer, got {answer}")
    check(answer.text.startswith("Failed to save vault: "), f"{case}: wrong text {answer.text!r}")
    check(answer.text.endswith(f"(os error {errno_number})"),
          f"{case}: expected os error {errno_number} in {answer.text!r}")


def fresh_vault(directory):
    vault = Path(directory) / "space.hvault"
    made = cmd.save(vault, OLD_PASSWORD, OLD_CONTENT)
    if not made.ok:
        raise SystemExit(f"cannot write the starting vault: {made}")
    return vault


def file_size_limit(work):
    directory = Path(work) / "limit"
    directory.mkdir()
    vault = fresh_vault(directory)
    limit = vault.stat().st_size * 4
    content = large_content(limit * 2)

    case = "file-size limit, write refused"
    print(case)
    answer = cmd.save(vault, NEW_PASSWORD, content, prefix=("prlimit", f"--fsize={limit}"),
                      keep_xfsz_ignored=True)
    expect_failure(answer, 27, case)
    expect_intact(directory, vault, case)


def mount_tmpfs(directory, size):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs",
                           str(directory)], stderr=subprocess.DEVNULL).returncode == 0


def unmount(directory):
    subprocess.run(["umount", str(directory)], check=False)


def full_filesystem(work):
    directory = Path(work) / "full"
    directory.mkdir()
    if os.geteuid() != 0 or not mount_tmpfs(directory, "256k"):
        print("full filesystem: skipped (mounting a small tmpfs needs root)")
        return
    try:
        vault = fresh_vault(directory)
        case = "full filesystem"
        print(case)
        expect_failure(cmd.save(vault, NEW_PASSWORD, large_content(1 << 20)), 28, case)
        expect_intact(directory, vault, case)
    finally:
        unmount(directory)


def read_only_directory(work):
    directory = Path(work) / "read-only"
    directory.mkdir()
    if os.geteuid() == 0:
        # Permission bits do not stop root: use a filesystem mounted read-only.
        if not mount_tmpfs(directory, "1m"):
            print("read-only directory: skipped (cannot mount a tmpfs)")
            return
        vault = fresh_vault(directory)
        subprocess.run(["mount", "-o", "remount,ro", str(directory)], check=True)
        expected = 30
    else:
        # The file too: a writable file in a locked directory may be written
        # in place.
        vault = fresh_vault(directory)
        vault.chmod(0o444)
        directory.chmod(0o555)
        expected = 13
    case = "read-only directory"
    print(case)
    try:
        expect_failure(cmd.save(vault, NEW_PASSWORD, large_content(4096)), expected, case)
        expect_intact(directory, vault, case)
    finally:
        if expected == 30:
            unmount(directory)
        else:
            directory.chmod(0o755)
            vault.chmod(0o644)


def main():
    if not cmd.BINARY.exists():
        raise SystemExit(f"missing {cmd.BINARY}")
    work = tempfile.mkdtemp(prefix="tolvenar-faults-")
    try:
        file_size_limit(work)
        full_filesystem(work)
        read_only_directory(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} save-failure checks failed")
        return 1
    print("save failures: every answer correct, every previous vault intact, no side file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
