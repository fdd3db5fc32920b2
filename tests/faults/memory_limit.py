"""Opens a large vault under address-space limits (prlimit --as) from too
small to start the command up to enough to open it. Under every limit the
answer is the space content or "Out of memory", whichever allocation fails
(reading the file, the key derivation's work area, the decrypted copy): never
an opening failure such as the wrong-password text, which the interface
counts as a failed attempt. Limits too small to load the program at all are
passed over.

MEMORY_LIMIT_MIB sets the size of the space in MiB (default 48).
"""

import os
import shutil
import sys
import tempfile
from pathlib import Path

import tolvenar_cmd as cmd

PASSWORD = "memory limit"
STEP = 8 << 20


def main():
    size = int(os.environ.get("MEMORY_LIMIT_MIB", "48")) << 20
    work = Path(tempfile.mkdtemp(prefix="tolvenar-memory-"))
    try:
        vault = work / "space.hvault"
        content = '[{"id":"1","title":"large","content":"<p>' + "m" * size + '</p>"}]'
        made = cmd.save(vault, PASSWORD, content)
        if not made.ok:
            raise SystemExit(f"cannot write the vault: {made}")
        outcomes = {"opened": 0, "out of memory": 0, "not started": 0}
        wrong = []
        for limit in range(STEP, 3 * size + (96 << 20), STEP):
            answer = cmd.load(vault, PASSWORD, prefix=("prlimit", f"--as={limit}"))
            if answer.ok and answer.value == content:
                outcomes["opened"] += 1
            elif answer.status == 1 and answer.value == "Out of memory":
                outcomes["out of memory"] += 1
            elif answer.status == 127 and "error while loading shared libraries" in answer.stderr:
                outcomes["not started"] += 1
            else:
                wrong.append(f"limit {limit >> 20} MiB: {answer} {answer.stderr[:200]!r}")
        print(f"memory limit: a {size >> 20} MiB space under {sum(outcomes.values()) + len(wrong)} "
              f"limits: {outcomes['opened']} opened, {outcomes['out of memory']} out of memory, "
              f"{outcomes['not started']} too small to start, {len(wrong)} wrong answers")
        for line in wrong:
            print("  FAIL:", line)
        if outcomes["opened"] == 0 or outcomes["out of memory"] == 0:
            print("  FAIL: the limits did not reach both outcomes")
            return 1
        return 1 if wrong else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
