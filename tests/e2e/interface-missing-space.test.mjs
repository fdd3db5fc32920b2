// A vault path with no file behind it, handed over at launch or while the
// application runs: the create screen asks for the new password twice, so a
// typo never seals a new file. A file that appears before the create is kept;
// one that goes away after its unlock screen showed turns it into the create
// screen and opens nothing. Typed with real keys into the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, makeHome, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { waitForText, waitForUnlockScreen } from "./lib/interface.mjs";
import {
  loadVaultWithTool,
  middleOf,
  nativeDialog,
  noteTitles,
  pointerClick,
  saveVaultWithTool,
  waitForEditor,
} from "./lib/notes.mjs";

const PASSWORD_FIELD = 'input[placeholder="Space password..."]';
const CONFIRM_FIELD = 'input[placeholder="Confirm password..."]';

/** Clicks the field with the real pointer and types into it with real keys, over what it held. */
async function typeInto(app, selector, text) {
  await pointerClick(app, await middleOf(app, selector));
  await app.key("ctrl+a");
  await app.type(text);
  await waitFor(() => app.evaluate("return document.querySelector(arguments[0]).value === arguments[1]", [selector, text]), {
    what: `the field ${selector} holding the typed text`,
  });
}

test("a launch path with no file gets the create screen: a typo is caught, and the space is made under the password typed twice", async (t) => {
  const dirs = makeHome("missing-launch-path");
  const vault = path.join(dirs.home, "work.hvault");
  const app = await startApp({ dirs, args: [vault] });
  t.after(() => app.close());

  await waitForUnlockScreen(app, { create: true });
  await typeInto(app, PASSWORD_FIELD, "work pasword");
  await typeInto(app, CONFIRM_FIELD, "work password");
  await app.key("Return");
  await waitForText(app, "Passwords do not match.");
  await app.key("ctrl+s");
  await sleep(500);
  assert.ok(!fs.existsSync(vault), "nothing written under the typo");

  await typeInto(app, PASSWORD_FIELD, "work password");
  await app.key("Return");
  await waitForEditor(app);
  await waitFor(() => fs.existsSync(vault), { what: "the new space's file" });
  assert.deepEqual((await loadVaultWithTool(vault, "work password")).map((note) => note.title), ["Untitled Note"]);
  await assert.rejects(loadVaultWithTool(vault, "work pasword"), /failed \(1\)/);
});

test("a path handed over while running with no file gets the create screen; a file that appears or goes meanwhile is kept or not made", async (t) => {
  const dirs = makeHome("missing-handed-over");
  const vault = path.join(dirs.home, "handed over.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.settleHandOff();
  await waitForUnlockScreen(app, { create: true });

  const second = await launch([vault], { dirs });
  assert.equal(second.status, 0, second.stderr);
  await app.waitForOutput(`监听器捕获到 Backend 广播的路径: ${vault}`);
  await waitForUnlockScreen(app, { create: true });

  // Another program writes a space there before the create: it is kept, and
  // the fresh unlock screen opens it with its own password.
  await saveVaultWithTool(vault, "their password", [{ id: "1", title: "Their notes", content: "<p>Their notes</p>" }]);
  const theirs = fs.readFileSync(vault);
  await typeInto(app, PASSWORD_FIELD, "a new password");
  await typeInto(app, CONFIRM_FIELD, "a new password");
  await app.key("Return");
  await waitForText(app, "A space already exists at this path. Unlock it with its own password.");
  await waitForUnlockScreen(app, { create: false });
  assert.deepEqual(fs.readFileSync(vault), theirs);

  // Then it goes away before the unlock: the password typed once opens
  // nothing, and the create screen asks for a new one twice.
  fs.rmSync(vault);
  await typeInto(app, PASSWORD_FIELD, "their pasword");
  await app.key("Return");
  await waitForText(app, "No space is at this path any more. To create one here, type its new password twice.");
  await waitForUnlockScreen(app, { create: true });
  await app.key("ctrl+s");
  await sleep(500);
  assert.ok(!fs.existsSync(vault), "nothing written");
  assert.equal(await app.evaluate('return document.querySelector(".ProseMirror")'), null);
  await app.screenshot("missing-space-create-again");

  // A file opened while a space is unlocked gets the same screen, after the switch question.
  await typeInto(app, PASSWORD_FIELD, "kept twice");
  await typeInto(app, CONFIRM_FIELD, "kept twice");
  await app.key("Return");
  await waitForEditor(app);
  const another = path.join(dirs.home, "another.hvault");
  assert.equal((await launch([another], { dirs })).status, 0);
  await app.key("Return", await nativeDialog(app, "Tolvenar - Switch Space", 30000));
  await waitForUnlockScreen(app, { create: true });
  assert.deepEqual(await noteTitles(app), []);
  assert.ok(!fs.existsSync(another));
});
