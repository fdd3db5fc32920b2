"""Looks for secrets left in memory by `tolvenar-cmd save_vault`, `load_vault`,
`encrypt_secret` and `decrypt_secret`, with secret_scan.c preloaded (see there for how it searches).

Each command is run twice: on its own, and as a page message served the way
the window serves it (`tolvenar-cmd --page`: the message read, the bridge, the
dispatcher, the answer and the reply text).

Fails when
- a block released while a command ran (a stack through dispatch_command)
  still held the password or key, the content or secret being sealed, or the
  derived key;
- on the page path, a block released by the bridge's code (a stack through
  tolvenar::platform) held any of them, the opened content or secret too: the
  message, the parsed arguments, the answer and the reply are all wiped once
  the call is answered;
- the derived key is found anywhere in the process at exit;
- the password or the content is found on a stack at exit.
Copies held by the caller (the command run on its own borrows the caller's
JSON object; the page run prints the reply) are listed as not covered.

Usage: secret_residue.py LIBRARY (the built secret_scan shared library).
       secret_residue.py --application REPORT BINARY: judges the report of
       the real application (tests/e2e/shell-secret-residue.test.mjs), where
       a block released by the program's own code (its innermost frame of the
       program not the event loop, no web engine frame below it) must hold no
       secret, and the derived key must be nowhere at exit. Copies of the web
       engine (its message, its script values, its reply) are not covered.
"""

import base64
import collections
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import tolvenar_cmd as cmd

# Long enough that no copy fits in a string's inline buffer on the stack.
PASSWORD = "Zq7!residue-check-password-\u00e9\u00e8-0123456789-long"
MARKER = "CONTENT-MARKER-d1f0a9c4e3b2a1908f7e6d5c4b3a2918-" + "x" * 20


def escaped(text):
    """A JSON string with every character written as an escape, so that the
    request text itself holds no copy of the secret."""
    return '"' + "".join(escape_unit(character) for character in text) + '"'


def escape_unit(character):
    code = ord(character)
    if code < 0x10000:
        return f"\\u{code:04x}"
    code -= 0x10000
    return f"\\u{0xD800 + (code >> 10):04x}\\u{0xDC00 + (code & 0x3FF):04x}"


def symbolize(binary, offsets):
    """Each offset's function, with the functions inlined there ("inner < outer")."""
    if not offsets:
        return {}
    listed = sorted(offsets)
    result = subprocess.run(["addr2line", "-a", "-i", "-f", "-C", "-e", str(binary)] +
                            [hex(max(offset - 1, 0)) for offset in listed],
                            capture_output=True, text=True)
    names, current, functions = {}, None, []
    lines = result.stdout.splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        if line.startswith("0x"):
            if current is not None:
                names[current] = " < ".join(functions)
            current, functions = int(line, 16) + 1, []
            index += 1
            continue
        functions.append(line)
        index += 2  # the function, then its file and line
    if current is not None:
        names[current] = " < ".join(functions)
    return names


def page_message(name, request_text):
    """The page's message for a request whose strings are all escapes."""
    return '{"cmd":' + escaped(name) + ',"args":' + request_text + "}"


def run_scanned(library, name, request_text, secrets, key_spec, work, page=False):
    report = work / f"{name}{'.page' if page else ''}.report"
    env = dict(os.environ,
               LD_PRELOAD=str(library),
               SECRET_SCAN_REPORT=str(report),
               SECRET_SCAN_SECRETS=",".join(f"{label}={value.encode().hex()}"
                                            for label, value in secrets.items()),
               SECRET_SCAN_KEY=key_spec)
    arguments = ["--page", "-"] if page else [name, "-"]
    text = page_message(name, request_text) if page else request_text
    completed = subprocess.run([str(cmd.BINARY)] + arguments, input=text.encode(),
                               capture_output=True, env=env, cwd=work)
    if completed.returncode != 0:
        raise SystemExit(f"{name} failed under the scan: {completed.stdout!r} {completed.stderr!r}")
    lines = report.read_text().splitlines()
    if "done" not in lines:
        raise SystemExit(f"{name}: the scan did not finish (report: {lines[:5]})")
    return lines, cmd.Answer(0, completed.stdout.decode())


def judge(name, lines, engine_labels, page=False):
    module = cmd.BINARY.name
    frees = [line.split() for line in lines if line.startswith("free ")]
    offsets = {int(frame.split("+", 1)[1], 16) for parts in frees for frame in parts[3:]
               if frame.startswith(module + "+")}
    names = symbolize(cmd.BINARY, offsets)

    problems, uncovered = [], collections.Counter()
    for parts in frees:
        label, size, frames = parts[1], parts[2], parts[3:]
        functions = [names.get(int(frame.split("+", 1)[1], 16), frame)
                     if frame.startswith(module + "+") else frame for frame in frames]
        inside_command = any("dispatch_command" in function or
                             (page and "tolvenar::platform::" in function)
                             for function in functions)
        if inside_command and label in engine_labels:
            trail = " <- ".join(function.split(" < ")[-1] for function in functions[:8])
            problems.append(f"{name}: a released block of {size} bytes held the {label}: {trail}")
        else:
            uncovered[f"{label} in a block released by the caller"] += 1
    for line in lines:
        if not line.startswith("exit "):
            continue
        _, label, address, *region, kind = line.split()
        if label == "derived":
            problems.append(f"{name}: the derived key is still in memory at exit ({line})")
        elif kind == "stack":
            problems.append(f"{name}: the {label} is still on a stack at exit ({line})")
        else:
            uncovered[f"{label} in memory at exit ({kind})"] += 1
    return problems, uncovered


ENGINE_MODULES = ("libwebkit2gtk", "libjavascriptcoregtk")


def judge_application(report, binary):
    lines = Path(report).read_text().splitlines()
    if "done" not in lines:
        print(f"FAIL: the scan did not finish (report: {lines[:5]})")
        return 1
    module = binary.name
    frees = [line.split() for line in lines if line.startswith("free ")]
    offsets = {int(frame.split("+", 1)[1], 16) for parts in frees for frame in parts[3:]
               if frame.startswith(module + "+")}
    names = symbolize(binary, offsets)
    problems, uncovered = [], collections.Counter()
    for parts in frees:
        label, size, frames = parts[1], parts[2], parts[3:]
        owner = "the web engine or the toolkit"
        for frame in frames:
            if frame.startswith(ENGINE_MODULES):
                break
            if frame.startswith(module + "+"):
                function = names.get(int(frame.split("+", 1)[1], 16), frame)
                # The event loop runs the engine's own work.
                if "DesktopPlatform::run(" not in function and function.split(" < ")[0] != "main":
                    owner = function.split(" < ")[-1]
                break
        if owner.startswith("the web engine"):
            uncovered[f"{label} in a block released by {owner}"] += 1
        else:
            problems.append(f"a released block of {size} bytes held the {label}, released in {owner}")
    for line in lines:
        if line.startswith("exit "):
            _, label, _address, *_region, kind = line.split()
            if label == "derived":
                problems.append(f"the derived key is still in memory at exit ({line})")
            else:
                uncovered[f"{label} in memory at exit ({kind})"] += 1
    for problem in problems:
        print("FAIL:", problem)
    for what, count in sorted(uncovered.items()):
        print(f"not covered: {what} x{count}")
    print("secret residue in the application: " + ("FAILED" if problems else
          "no copy left behind by the program's own code"))
    return 1 if problems else 0


def main():
    if sys.argv[1] == "--application":
        return judge_application(sys.argv[2], Path(sys.argv[3]).resolve())
    library = Path(sys.argv[1]).resolve()
    work = Path(tempfile.mkdtemp(prefix="tolvenar-residue-"))
    try:
        return check_all(library, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_all(library, work):
    vault = work / "space.hvault"
    content = f'[{{"id":"1","title":"t","content":"<p>{MARKER}</p>"}}]'
    key_spec = f"derived:{vault}:{PASSWORD.encode().hex()}"

    save_request = ('{"filename":' + escaped(str(vault)) + ',"password":' + escaped(PASSWORD) +
                    ',"content":' + escaped(content) + "}")
    load_request = '{"filename":' + escaped(str(vault)) + ',"password":' + escaped(PASSWORD) + "}"

    problems, uncovered = [], collections.Counter()

    def scanned(name, request, secrets, engine_labels, key, page_labels=()):
        lines, answer = run_scanned(library, name, request, secrets, key, work)
        found, missed = judge(name, lines, engine_labels)
        problems.extend(found)
        for what, count in missed.items():
            uncovered[f"{name}: {what}"] += count
        # The same request through the bridge, where every copy is judged.
        lines, page_answer = run_scanned(library, name, request, secrets, key, work, page=True)
        if page_answer.value != answer.value and name != "encrypt_secret":
            problems.append(f"{name}: the page message answered {page_answer!r}, not {answer!r}")
        found, missed = judge(f"{name} (page)", lines, set(engine_labels) | set(page_labels), page=True)
        problems.extend(found)
        for what, count in missed.items():
            uncovered[f"{name} (page): {what}"] += count
        return answer

    scanned("save_vault", save_request, {"password": PASSWORD, "content": MARKER},
            {"password", "content", "derived"}, key_spec)
    # The opened content is the answer, handed to the caller: not a secret the
    # command keeps, so only the password and the key are judged.
    scanned("load_vault", load_request, {"password": PASSWORD, "content": MARKER},
            {"password", "derived"}, key_spec, page_labels={"content"})

    # A single secret: sealed under the note's key, then revealed. The reveal
    # also looks for the key derived from the sealed text's salt.
    seal_request = '{"plaintext":' + escaped(MARKER) + ',"key":' + escaped(PASSWORD) + "}"
    sealed = scanned("encrypt_secret", seal_request, {"key": PASSWORD, "plaintext": MARKER},
                     {"key", "plaintext"}, "")
    envelope_file = work / "sealed.envelope"
    envelope_file.write_bytes(b"v1:" + base64.b64decode(sealed.value[3:]))
    reveal_request = '{"ciphertext":' + escaped(sealed.value) + ',"key":' + escaped(PASSWORD) + "}"
    scanned("decrypt_secret", reveal_request, {"key": PASSWORD, "plaintext": MARKER},
            {"key", "derived"}, f"derived:{envelope_file}:{PASSWORD.encode().hex()}",
            page_labels={"plaintext"})

    for problem in problems:
        print("FAIL:", problem)
    for what, count in sorted(uncovered.items()):
        print(f"not covered: {what} x{count}")
    print("secret residue: " + ("FAILED" if problems else
          "no engine or bridge copy of the password, content or key left behind"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
