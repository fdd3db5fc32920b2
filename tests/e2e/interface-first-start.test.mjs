// A first start on a bare home: no Documents folder yet (common on minimal
// installs). The default space must still be created there, and never over
// a space that another program brought meanwhile.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, fill, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";
import { commandTool, editorBlocks, middleOf, pointerClick, waitForEditor } from "./lib/notes.mjs";

/** A real pointer click in the middle of the page element. */
const clickElement = async (app, selector) => pointerClick(app, await middleOf(app, selector));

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

test("a space another program writes while the create screen shows is kept and unlocks with its own password", async (t) => {
  const dirs = makeHome("create-over-existing");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await waitForUnlockScreen(app, { create: true });

  // A sync client or a restore brings the person's notes, as its own process.
  const theirs = [{ id: "1", title: "Their notes", content: "<p>Their notes</p>" }];
  const saved = await run(commandTool, [
    "save_vault",
    JSON.stringify({ filename: vault, password: "their password", content: JSON.stringify(theirs) }),
  ]);
  assert.equal(saved.status, 0, saved.stderr);
  const before = fs.readFileSync(vault);

  await clickElement(app, 'input[placeholder="Space password..."]');
  await app.type("a new password");
  await clickElement(app, 'input[placeholder="Confirm password..."]');
  await app.type("a new password");
  await clickElement(app, 'button[type="submit"]');
  await waitForText(app, "A space already exists at this path. Unlock it with its own password.");
  await waitForUnlockScreen(app, { create: false });
  await app.screenshot("create-over-existing-unlock");
  assert.deepEqual(fs.readFileSync(vault), before, "the create wrote nothing");
  assert.deepEqual(fs.readdirSync(dirs.documents), ["Tolvenar.hvault"]);

  await clickElement(app, 'input[placeholder="Space password..."]');
  await app.type("their password");
  await app.key("Return");
  await waitForEditor(app);
  assert.deepEqual(await editorBlocks(app), ["Their notes"]);
});
