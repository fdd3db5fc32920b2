// Work that is not written yet is never dropped by closing the window, and a
// vault file that another program changed is never overwritten without a
// question. Real pointer clicks and key presses (xdotool) throughout: the
// window manager's close, Ctrl+Q and Ctrl+W reach the window as a person's.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { answerFileDialog, clickButton, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";
import {
  EDITOR,
  createSpace,
  editorBlocks,
  loadVaultWithTool,
  nativeDialog,
  saveVaultWithTool,
  typeInEditorWithRealKeys,
  unlockSpace,
} from "./lib/notes.mjs";

const PASSWORD = "close me 7";
const CLOSE_QUESTION = "Tolvenar - Unsaved Changes";
const CHANGED_QUESTION = "Tolvenar - Space Changed on Disk";

async function noQuestionFor(app, ms) {
  await new Promise((resolve) => setTimeout(resolve, ms));
  const found = await run("xdotool", ["search", "--onlyvisible", "--name", `^${CLOSE_QUESTION}$`]);
  return found.stdout.trim() === "";
}

test("closing with an edit not yet saved asks: Cancel keeps the window, Save writes the edit and then ends", async (t) => {
  const dirs = makeHome("unsaved-close");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await typeInEditorWithRealKeys(app, "Keep this");

  // Ctrl+Q at once, before the editor has reported the edit: the question comes.
  await app.key("ctrl+q");
  const question = await nativeDialog(app, CLOSE_QUESTION);
  await app.screenshotScreen("unsaved-close-question");
  await app.key("Escape", question);
  await waitFor(async () => noQuestionFor(app, 0), { what: "the question to close" });
  assert.ok(app.running(), "Cancel keeps the window");
  assert.ok((await editorBlocks(app)).join("\n").includes("Keep this"));
  assert.ok(!JSON.stringify(await loadVaultWithTool(vault, PASSWORD)).includes("Keep this"), "nothing saved yet");

  // Ctrl+W asks the same; so does the window manager's close (Alt+F4), and
  // Return takes the default, Save: the file holds the edit, then the program ends.
  await app.key("ctrl+w");
  await app.key("Escape", await nativeDialog(app, CLOSE_QUESTION));
  await waitFor(async () => noQuestionFor(app, 0), { what: "the question to close" });
  await app.key("alt+F4");
  await app.key("Return", await nativeDialog(app, CLOSE_QUESTION));
  await app.waitForEnd(10000);
  const notes = await loadVaultWithTool(vault, PASSWORD);
  assert.equal(notes.length, 1);
  assert.match(notes[0].content, /Keep this/);
  assert.equal(notes[0].title, "Keep this");
});

test("without unsaved changes, or while locked, closing asks nothing", async (t) => {
  const dirs = makeHome("saved-close");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const first = await startApp({ dirs });
  t.after(() => first.close());
  await createSpace(first, PASSWORD);
  await first.key("ctrl+q");
  await first.waitForEnd(10000);

  const second = await startApp({ dirs });
  t.after(() => second.close());
  await waitForUnlockScreen(second, { create: false });
  await second.key("ctrl+w");
  await second.waitForEnd(10000);

  const third = await startApp({ dirs });
  t.after(() => third.close());
  await unlockSpace(third, PASSWORD);
  await typeInEditorWithRealKeys(third, "Saved first");
  await third.key("ctrl+s");
  await waitFor(async () => JSON.stringify(await loadVaultWithTool(vault, PASSWORD)).includes("Saved first"), {
    what: "the save",
  });
  await third.key("alt+F4");
  await third.waitForEnd(10000);
});

test("a save over a file another program changed asks first: Escape and Return keep their file, Overwrite writes ours", async (t) => {
  const dirs = makeHome("changed-file");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);

  // A second writer adds a note behind the open space's back.
  const theirs = [...(await loadVaultWithTool(vault, PASSWORD)), { id: "42", title: "Theirs", content: "<p>Theirs</p>" }];
  await saveVaultWithTool(vault, PASSWORD, theirs);

  await typeInEditorWithRealKeys(app, "Mine");
  const questionGone = () =>
    waitFor(
      async () =>
        (await run("xdotool", ["search", "--onlyvisible", "--name", `^${CHANGED_QUESTION}$`])).stdout.trim() === "",
      { what: "the question to close" },
    );
  // Escape, and Return on the default button, keep what the other program wrote.
  for (const key of ["Escape", "Return"]) {
    await app.key("ctrl+s");
    const question = await nativeDialog(app, CHANGED_QUESTION);
    await app.screenshotScreen(`changed-file-question-${key}`);
    await app.key(key, question);
    await questionGone();
    assert.deepEqual(
      (await loadVaultWithTool(vault, PASSWORD)).map((note) => note.title),
      theirs.map((note) => note.title),
      `${key} keeps their file`,
    );
    assert.equal(await app.evaluate(`return document.querySelector('[data-unsaved="true"]') !== null`), true);
  }

  // Overwrite has to be chosen: Tab to it, then Return.
  await app.key("ctrl+s");
  await app.key(["Tab", "Return"], await nativeDialog(app, CHANGED_QUESTION));
  await waitFor(async () => JSON.stringify(await loadVaultWithTool(vault, PASSWORD)).includes("Mine"), {
    what: "our notes in the file",
  });
  assert.equal(await app.evaluate(`return document.querySelector('[data-unsaved="true"]') === null`), true);
});

test("Settings refuse a named pipe as the space path with its text and store nothing", async (t) => {
  const dirs = makeHome("settings-pipe");
  const pipe = path.join(dirs.home, "pipe.hvault");
  assert.equal((await run("mkfifo", [pipe])).status, 0);
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await clickButton(app, "Settings");
  await clickButton(app, "Change");
  await answerFileDialog(app, "Open", pipe);
  await waitForText(app, "This path cannot hold a space: Failed to read vault: Not a regular file: named pipe (FIFO)");
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-vault-path')"), null);
  // Still the open space, with the settings shown.
  assert.equal(await app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)}) !== null`), true);
});
