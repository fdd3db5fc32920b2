// A first start on a bare home: no Documents folder yet (common on minimal
// installs). The default space must still be created there.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, fill, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";

test("without a Documents folder the create screen makes the folder and the space in it", async (t) => {
  const dirs = makeHome("first-start");
  fs.rmSync(dirs.documents, { recursive: true });
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");

  await waitForUnlockScreen(app, { create: true });
  assert.ok(fs.statSync(dirs.documents).isDirectory());
  assert.equal(fs.statSync(dirs.documents).mode & 0o022, 0, "not writable by others");

  await fill(app, "Space password...", "first start");
  await fill(app, "Confirm password...", "first start");
  await clickButton(app, "Create Space");
  await waitForText(app, "Untitled Note");
  await waitFor(() => fs.existsSync(vault), { what: "the vault file" });
  const notes = JSON.parse(await app.invoke("load_vault", { filename: vault, password: "first start" }));
  assert.deepEqual(
    notes.map((note) => note.title),
    ["Untitled Note"],
  );
});
