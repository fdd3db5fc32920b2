// Locking with unsaved changes asks the native question with Save (the
// default), Don't Save and Cancel; real pointer clicks and key presses.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { waitForUnlockScreen } from "./lib/interface.mjs";
import {
  buttonMiddle,
  EDITOR,
  createSpace,
  loadVaultWithTool,
  nativeDialog,
  pointerClick,
  typeInEditorWithRealKeys,
  unlockSpace,
} from "./lib/notes.mjs";

const PASSWORD = "lock question 5";
const QUESTION = "Tolvenar - Unsaved Changes";

const clickLock = async (app) => pointerClick(app, await buttonMiddle(app, "Lock", { exact: true }));

const questionGone = () =>
  waitFor(async () => (await run("xdotool", ["search", "--onlyvisible", "--name", `^${QUESTION}$`])).stdout.trim() === "", {
    what: "the question to close",
  });
const unlocked = (app) => app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)}) !== null`);

test("the lock question: Cancel stays, Don't Save locks and drops, Return saves and locks", async (t) => {
  const dirs = makeHome("lock-question");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const saved = async () => JSON.stringify(await loadVaultWithTool(vault, PASSWORD));
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await typeInEditorWithRealKeys(app, "Kept draft");

  // The buttons read Don't Save, Cancel, Save, with Save focused.
  await clickLock(app);
  let question = await nativeDialog(app, QUESTION);
  await app.screenshotScreen("lock-question");
  await app.key("shift+Tab", question);
  await app.key("space", question);
  await questionGone();
  assert.equal(await unlocked(app), true, "Cancel keeps the space open");
  assert.doesNotMatch(await saved(), /Kept draft/);

  await clickLock(app);
  question = await nativeDialog(app, QUESTION);
  await app.key("Return", question);
  await waitForUnlockScreen(app, { create: false });
  assert.match(await saved(), /Kept draft/, "Return saves, then locks");

  await unlockSpace(app, PASSWORD);
  await typeInEditorWithRealKeys(app, " and a dropped line");
  await clickLock(app);
  question = await nativeDialog(app, QUESTION);
  await app.key(["shift+Tab", "shift+Tab"], question);
  await app.key("space", question);
  await waitForUnlockScreen(app, { create: false });
  assert.doesNotMatch(await saved(), /dropped line/, "Don't Save locks without writing");
  await unlockSpace(app, PASSWORD);
  assert.doesNotMatch(await app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)}).textContent`), /dropped/);
});
