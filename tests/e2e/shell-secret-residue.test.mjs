// Secrets left in the real application's memory by a save, a load, a seal
// and a reveal sent from the page: tests/faults/secret_scan.c is preloaded
// into the application (only there, not into the driver or the web engine's
// processes) and tests/faults/secret_residue.py judges its report. Blocks
// released by the program's own code must hold no password, content, key or
// secret; the web engine's own copies are out of reach and only listed.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { artifacts, makeHome, root, run, sleep, startApp, windowProgram } from "./lib/harness.mjs";

const PASSWORD = "Zq7!bridge-residue-password-\u00e9\u00e8-0123456789-long";
const KEY = "Kx9!bridge-residue-note-key-\u00e9-9876543210-long-too";
const CONTENT_MARKER = "CONTENT-MARKER-7e1c0b9a8f6d5e4c3b2a19081726354a-" + "y".repeat(20);
const SECRET_MARKER = "SECRET-MARKER-0a1b2c3d4e5f60718293a4b5c6d7e8f9-" + "z".repeat(20);
const hex = (text) => Buffer.from(text, "utf8").toString("hex");

test("the bridge leaves no copy of a password, content, key or secret behind", async (t) => {
  const library = path.join(artifacts, "libsecretscan.so");
  const compiled = await run("cc", ["-O1", "-g", "-shared", "-fPIC", "-o", library,
    path.join(root, "tests/faults/secret_scan.c"), "-largon2"]);
  assert.equal(compiled.status, 0, compiled.stderr);

  const dirs = makeHome("secret-residue");
  const vault = path.join(dirs.documents, "residue.hvault");
  const report = path.join(artifacts, "secret-residue.report");
  const labels = { password: PASSWORD, key: KEY, content: CONTENT_MARKER, plaintext: SECRET_MARKER };
  const app = await startApp({
    dirs,
    env: {
      LD_PRELOAD: library,
      SECRET_SCAN_PROGRAM: path.basename(windowProgram),
      SECRET_SCAN_REPORT: report,
      SECRET_SCAN_SECRETS: Object.entries(labels).map(([label, value]) => `${label}=${hex(value)}`).join(","),
      SECRET_SCAN_KEY: `derived:${vault}:${hex(PASSWORD)}`,
    },
  });
  t.after(() => app.close());

  const content = JSON.stringify([{ id: "1", title: "t", content: `<p>${CONTENT_MARKER}</p>` }]);
  assert.deepEqual(await app.call("save_vault", { filename: vault, password: PASSWORD, content }), { ok: true, value: true });
  // The interface's own form of a save: the content beside the message.
  const beside = await app.evaluateAsync(
    `const [filename, password, content] = args;
     return await window.webkit.messageHandlers.ipc.postMessage([JSON.stringify({ cmd: "save_vault", args: { filename, password } }), content]);`,
    [vault, PASSWORD, content],
  );
  assert.equal(beside, "true");
  assert.deepEqual(await app.call("load_vault", { filename: vault, password: PASSWORD }), { ok: true, value: content });
  const sealed = await app.invoke("encrypt_secret", { plaintext: SECRET_MARKER, key: KEY });
  assert.deepEqual(await app.call("decrypt_secret", { ciphertext: sealed, key: KEY }), { ok: true, value: SECRET_MARKER });
  await sleep(2000);
  // The scan of the whole process at exit takes a while.
  await app.close({ timeoutMs: 60000 });

  const judged = await run("python3", [path.join(root, "tests/faults/secret_residue.py"), "--application", report, windowProgram]);
  console.log(judged.stdout);
  assert.equal(judged.status, 0, judged.stdout + judged.stderr);
});
