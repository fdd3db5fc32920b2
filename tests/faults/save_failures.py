"""Saves that fail part-way: the answer names the system's error, the previous
vault still opens with the previous password, and no side file is left.

Cases: a file-size limit (prlimit --fsize) below the new file's size, a full
small filesystem, and a read-only directory. The two filesystem cases mount a
small tmpfs and need root; without it they are skipped with a note (as a
normal user the read-only directory is a directory without write permission).

Then saves where the vault file may be written but not replaced, which go in
place with a copy of the old file in the application's data directory: a
directory without write permission (a save that succeeds, one cut short by a
file-size limit, and, with root, one on a full filesystem with that copy
elsewhere or on the same filesystem); and, with root, another user's vault in
a sticky directory, another member's vault in a group-writable directory and
a vault file bind-mounted over its name. Each must keep owner and group, and
leave nothing beside the vault or in the data directory. Root runs them as
unprivileged numeric users, since permission bits do not stop root.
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


def expect_intact(directory, vault, case, journal=None, **options):
    opened = cmd.load(vault, OLD_PASSWORD, **options)
    check(opened.ok and opened.value == OLD_CONTENT,
          f"{case}: the previous vault no longer opens with the previous password: {opened}")
    expect_nothing_left(directory, vault, case, journal)


def expect_nothing_left(directory, vault, case, journal=None):
    left = sorted(entry.name for entry in Path(directory).iterdir())
    check(left == [vault.name], f"{case}: files left in the directory: {left}")
    if journal is not None and journal.exists():
        kept = sorted(entry.name for entry in journal.iterdir())
        check(kept == [], f"{case}: copies left in the data directory: {kept}")


def expect_failure(answer, errno_number, case):
    print("  answer:", answer.text)
    check(answer.status == 1, f"{case}: expected a failure answer, got {answer}")
    check(answer.text.startswith("Failed to save vault: "), f"{case}: wrong text {answer.text!r}")
    check(answer.text.endswith(f"(os error {errno_number})"),
          f"{case}: expected os error {errno_number} in {answer.text!r}")


def fresh_vault(directory, content=OLD_CONTENT, **options):
    vault = Path(directory) / "space.hvault"
    made = cmd.save(vault, OLD_PASSWORD, content, **options)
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


class Saver:
    """Runs the commands as one user with its own data directory: as root an
    unprivileged numeric user, otherwise this process's own user."""

    def __init__(self, work, uid=cmd.USER_A, groups=()):
        self.root = os.geteuid() == 0
        self.uid = uid if self.root else os.geteuid()
        self.data = Path(work) / f"data-{self.uid}"
        self.data.mkdir(exist_ok=True)
        self.give(self.data)
        self.journal = self.data / "org.tolvenar.app" / "interrupted-saves"
        self.prefix = cmd.as_user(uid, groups) if self.root else ()
        self.env = cmd.data_environment(self.data)

    def give(self, path, gid=None):
        if self.root:
            os.chown(path, self.uid, self.uid if gid is None else gid)

    def options(self, prefix=()):
        return {"prefix": (*prefix, *self.prefix), "env": self.env}


def owner_of(path):
    status = Path(path).stat()
    return status.st_uid, status.st_gid


def locked_directory(work, saver, name):
    directory = Path(work) / name
    directory.mkdir()
    saver.give(directory)
    vault = fresh_vault(directory, **saver.options())
    directory.chmod(0o555)
    return directory, vault


def expect_saved(answer, directory, vault, case, saver, owner):
    check(answer.ok, f"{case}: the save failed: {answer}")
    opened = cmd.load(vault, NEW_PASSWORD, **saver.options())
    check(opened.ok and opened.value == OLD_CONTENT + " new",
          f"{case}: the vault does not open with the new password and content: {opened}")
    check(owner_of(vault) == owner, f"{case}: owner and group {owner_of(vault)}, not {owner}")
    expect_nothing_left(directory, vault, case, saver.journal)


def directory_without_write_permission(work):
    saver = Saver(work)
    case = "directory without write permission, file writable"
    print(case)
    directory, vault = locked_directory(work, saver, "locked")
    owner = owner_of(vault)
    try:
        answer = cmd.save(vault, NEW_PASSWORD, OLD_CONTENT + " new", **saver.options())
        expect_saved(answer, directory, vault, case, saver, owner)
    finally:
        directory.chmod(0o755)

    case = "directory without write permission, file-size limit"
    print(case)
    directory, vault = locked_directory(work, saver, "locked-limit")
    limit = vault.stat().st_size * 4
    try:
        answer = cmd.save(vault, NEW_PASSWORD, large_content(limit * 2), keep_xfsz_ignored=True,
                          **saver.options(("prlimit", f"--fsize={limit}")))
        expect_failure(answer, 27, case)
        expect_intact(directory, vault, case, saver.journal, **saver.options())
    finally:
        directory.chmod(0o755)


def full_filesystem_without_write_permission(work):
    if os.geteuid() != 0:
        print("full filesystem, directory without write permission: skipped (needs root)")
        return
    for copy_on_the_full_filesystem in (False, True):
        case = ("full filesystem, directory without write permission, copy of the old file "
                + ("on the same filesystem" if copy_on_the_full_filesystem else "elsewhere"))
        print(case)
        mount = Path(work) / f"full-locked-{int(copy_on_the_full_filesystem)}"
        mount.mkdir()
        if not mount_tmpfs(mount, "256k"):
            print(f"{case}: skipped (cannot mount a tmpfs)")
            return
        try:
            saver = Saver(mount if copy_on_the_full_filesystem else work)
            # An old vault big enough that the full disk is found mid-way, not
            # by a small copy of it.
            old = large_content(96 << 10)
            directory = mount / "locked"
            directory.mkdir()
            saver.give(directory)
            vault = fresh_vault(directory, old, **saver.options())
            directory.chmod(0o555)
            answer = cmd.save(vault, NEW_PASSWORD, large_content(1 << 20), **saver.options())
            expect_failure(answer, 28, case)
            opened = cmd.load(vault, OLD_PASSWORD, **saver.options())
            check(opened.ok and opened.value == old,
                  f"{case}: the previous vault no longer opens with the previous password: "
                  f"{opened}")
            expect_nothing_left(directory, vault, case, saver.journal)
        finally:
            unmount(mount)


def replacement_refused(work):
    if os.geteuid() != 0:
        print("sticky, group-writable and bind-mounted vaults: skipped (need root)")
        return
    # Another user's vault, writable by all, in a sticky directory: the rename
    # over it is refused.
    case = "another user's vault in a sticky directory"
    print(case)
    directory = Path(work) / "sticky"
    directory.mkdir()
    directory.chmod(0o1777)
    owner_saver = Saver(work, cmd.USER_B)
    vault = fresh_vault(directory, **owner_saver.options())
    vault.chmod(0o666)
    saver = Saver(work, cmd.USER_A)
    answer = cmd.save(vault, NEW_PASSWORD, OLD_CONTENT + " new", **saver.options())
    expect_saved(answer, directory, vault, case, saver, (cmd.USER_B, cmd.USER_B))

    # Another member's vault in a group-writable directory: a replacement
    # would belong to the saver.
    case = "another member's vault in a group-writable directory"
    print(case)
    directory = Path(work) / "group"
    directory.mkdir()
    os.chown(directory, 0, cmd.SHARED_GROUP)
    directory.chmod(0o2770)
    owner_saver = Saver(work, cmd.USER_B, (cmd.SHARED_GROUP,))
    vault = fresh_vault(directory, **owner_saver.options())
    os.chown(vault, cmd.USER_B, cmd.SHARED_GROUP)
    vault.chmod(0o660)
    saver = Saver(work, cmd.USER_A, (cmd.SHARED_GROUP,))
    answer = cmd.save(vault, NEW_PASSWORD, OLD_CONTENT + " new", **saver.options())
    expect_saved(answer, directory, vault, case, saver, (cmd.USER_B, cmd.SHARED_GROUP))

    # A vault file mounted over its name: the rename over a mount point is
    # refused.
    case = "a bind-mounted vault file"
    print(case)
    source_directory = Path(work) / "bound-source"
    source_directory.mkdir()
    kept = fresh_vault(source_directory)
    directory = Path(work) / "bound"
    directory.mkdir()
    vault = directory / "space.hvault"
    vault.touch()
    if subprocess.run(["mount", "--bind", str(kept), str(vault)],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print(f"{case}: skipped (cannot bind-mount)")
        return
    try:
        root_saver = Saver(work, 0)
        root_saver.prefix = ()
        answer = cmd.save(vault, NEW_PASSWORD, OLD_CONTENT + " new", **root_saver.options())
        expect_saved(answer, directory, vault, case, root_saver, (0, 0))
    finally:
        unmount(vault)
    opened = cmd.load(kept, NEW_PASSWORD)
    check(opened.ok, f"{case}: the mounted file does not hold the new vault: {opened}")


def main():
    if not cmd.BINARY.exists():
        raise SystemExit(f"missing {cmd.BINARY}")
    work = tempfile.mkdtemp(prefix="tolvenar-faults-")
    os.chmod(work, 0o755)
    try:
        file_size_limit(work)
        full_filesystem(work)
        read_only_directory(work)
        directory_without_write_permission(work)
        full_filesystem_without_write_permission(work)
        replacement_refused(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} save-failure checks failed")
        return 1
    print("save failures: every answer correct, every previous vault intact, every save that "
          "could not replace the file written in place, no side file or copy left")
    return 0


if __name__ == "__main__":
    sys.exit(main())
