// A vault path that names something other than a readable file (here a
// directory) must never open an empty space: its first save would replace
// whatever the path holds. The read's own failure is shown and nothing is
// written, whatever is typed or pressed after.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, startApp } from "./lib/harness.mjs";
import { clickButton, fill, pageText, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";

test("a directory handed over as the vault shows the read failure and opens no space", async (t) => {
  const dirs = makeHome("interface-unreadable-vault");
  const vault = path.join(dirs.documents, "Notes.hvault");
  fs.mkdirSync(vault);
  fs.writeFileSync(path.join(vault, "inside.txt"), "kept");
  const app = await startApp({ dirs, args: [vault] });
  t.after(() => app.close());

  await waitForUnlockScreen(app, { create: false });
  for (const password of ["first try", "second try"]) {
    await fill(app, "Space password...", password);
    await clickButton(app, "Unlock");
    await waitForText(app, "(os error 21)");
  }
  await app.key("ctrl+s");
  await new Promise((done) => setTimeout(done, 500));

  const text = await pageText(app);
  assert.match(text, /Failed to read vault: .* \(os error 21\)/);
  assert.equal(await app.evaluate('return document.querySelector(".ProseMirror") === null'), true);
  await waitForUnlockScreen(app, { create: false });
  assert.ok(fs.statSync(vault).isDirectory());
  assert.deepEqual(fs.readdirSync(vault), ["inside.txt"]);
});
