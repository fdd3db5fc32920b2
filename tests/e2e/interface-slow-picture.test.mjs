// A large picture takes seconds to reach the note: the web view reads the
// clipboard (or the chosen file) and the page reads it into a data URL. What
// the user does meanwhile, with the real pointer and keys, stays as done:
// the picture lands where Ctrl+V was pressed (or over what Insert Image was
// pressed over), mapped through the edits made since, and never replaces a
// word selected later.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { largePng, putOnClipboard } from "./lib/clipboard.mjs";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import {
  chooseImageFile,
  clickMenu,
  clickOnScreen,
  createSpace,
  EDITOR,
  editorBlocks,
  middleOf,
  onScreen,
  pictureSources,
  pointerClick,
  selectText,
  textMiddle,
} from "./lib/notes.mjs";

const PASSWORD = "slow picture password 3";
const LINES = ["Picture here", "Keep every word"];

/**
 * A new space whose note holds LINES, typed with real keys; answers the app
 * and a picture file of about `megabytes` MB.
 */
async function noteWithLines(t, name, megabytes = 20) {
  const dirs = makeHome(name);
  const picture = path.join(dirs.home, "large.png");
  fs.writeFileSync(picture, largePng(megabytes));
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type(LINES[0]);
  await app.key("Return");
  await app.type(LINES[1]);
  await waitFor(async () => (await editorBlocks(app)).join("|") === LINES.join("|"), { what: "the typed lines" });
  return { app, picture };
}

const selection = (app) => app.evaluate("return window.getSelection().toString()");

/**
 * Watches the note for the moment `condition` (a script expression, with
 * `editor` the note's element) first holds, and records whether the picture
 * was not in the note yet then; `beforePicture` answers that record.
 */
function watchFor(app, condition) {
  return app.evaluate(
    `const editor = document.querySelector(arguments[0]);
     window.beforePicture = null;
     const check = () => {
       if (window.beforePicture === null && (${condition})) window.beforePicture = !editor.querySelector("img[src]");
     };
     document.addEventListener("selectionchange", check);
     new MutationObserver(check).observe(editor, { childList: true, subtree: true, characterData: true });`,
    [EDITOR],
  );
}
const beforePicture = (app) => app.evaluate("return window.beforePicture");

/** The blocks of the note with the pictures in them shown as [picture]. */
const blocksWithPictures = (app) =>
  app.evaluate(
    `return [...document.querySelector(arguments[0]).children].map((block) =>
       [...block.childNodes].map((node) =>
         node.nodeName === "IMG" ? (node.getAttribute("src") ?? "").startsWith("data:image/png;base64,") ? "[picture]" : ""
         : node.nodeName === "BR" ? "" : node.textContent.replace(/\u00a0/g, " ")).join(""))`,
    [EDITOR],
  );

async function waitForPicture(t, app, started) {
  await waitFor(async () => (await pictureSources(app)).length === 1, {
    timeoutMs: 180000,
    intervalMs: 500,
    what: "the picture",
  });
  t.diagnostic(`the picture took ${Math.round((Date.now() - started) / 1000)} s`);
}

test("a pasted picture lands at the caret of Ctrl+V, not over a word double-clicked while it is read", async (t) => {
  const { app, picture } = await noteWithLines(t, "interface-slow-picture-paste");
  await app.key(["ctrl+Home", "End"]);
  await putOnClipboard(t, picture, "image/png");
  // Where the word is, found before the paste: the page is busy right after it.
  const every = await onScreen(app, await textMiddle(app, "every"));
  await watchFor(app, `getSelection().toString() === "every"`);
  const started = Date.now();
  await app.key("ctrl+v");
  await clickOnScreen(app, every, { count: 2 });

  await waitForPicture(t, app, started);
  assert.equal(await beforePicture(app), true, "the word was double-clicked while the picture was read");
  assert.deepEqual(await blocksWithPictures(app), ["Picture here[picture]", "Keep every word"]);
  assert.equal(await selection(app), "every", "the word double-clicked meanwhile stays selected");
});

test("a pasted picture whose place was deleted while it is read lands where that place was", async (t) => {
  const { app, picture } = await noteWithLines(t, "interface-slow-picture-deleted");
  await app.key("ctrl+End");
  await putOnClipboard(t, picture, "image/png");
  await watchFor(app, `editor.children[1]?.textContent.replace(/\\u00a0/g, " ") === "Keep every end"`);
  const started = Date.now();
  // The last word, with the caret after it, goes; another is typed there.
  await app.key(["ctrl+v", "ctrl+shift+Left", "BackSpace"]);
  await app.type("end");

  await waitForPicture(t, app, started);
  assert.equal(await beforePicture(app), true, "the word was replaced while the picture was read");
  assert.deepEqual(await blocksWithPictures(app), ["Picture here", "Keep every [picture]end"]);
});

test("Insert Image puts the chosen picture over what it was pressed over, not over a later selection", async (t) => {
  // A file is read sooner than the web view hands over a clipboard: a larger one.
  const { app, picture } = await noteWithLines(t, "interface-slow-picture-chosen", 60);
  await selectText(app, "here");
  await clickMenu(app, "Insert Image");
  await watchFor(app, `getSelection().toString() === "Keep"`);
  const started = Date.now();
  // The chooser answers as the keys go: a real chooser takes the window's
  // keys while it is open, so they are taken to come as soon as it closes.
  // Keys, not a double click: the editor takes them in however busy the page
  // is, while two clicks it sees far apart are two single clicks to it.
  await Promise.all([chooseImageFile(app, picture), app.key(["ctrl+End", "Home", "ctrl+shift+Right"])]);

  await waitForPicture(t, app, started);
  assert.equal(await beforePicture(app), true, "the word was selected while the picture was read");
  assert.deepEqual(await blocksWithPictures(app), ["Picture [picture]", "Keep every word"]);
  assert.equal(await selection(app), "Keep");
});
