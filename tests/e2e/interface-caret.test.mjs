// The first line typed into a freshly loaded note is its first line. A click
// with the real pointer into the editor after a note was loaded must put the
// caret into the new document, never where the browser's selection stood in
// the content shown before; WebDriver would place the caret itself and hide
// that, so the pointer and the keys here are real (xdotool).
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { settledScreenshot } from "./lib/interface.mjs";
import {
  buttonMiddle,
  clickMenu,
  clickText,
  createSpace,
  EDITOR,
  editorHtml,
  middleOf,
  noteRows,
  openNote,
  pointerClick,
  saveWithKeys,
  selectText,
  unlockSpace,
} from "./lib/notes.mjs";

const PASSWORD = "caret password 3";

async function clickNewNote(app) {
  await pointerClick(app, await buttonMiddle(app, "New Note"));
  await waitFor(async () => (await noteRows(app))[0]?.title === "Untitled Note", { what: "the new note" });
}

/** The editor's top-level blocks: tag and text. */
const blocks = (app) =>
  app.evaluate(
    `return [...document.querySelector(${JSON.stringify(EDITOR)}).children]
       .map((block) => [block.tagName.toLowerCase(), block.textContent])`,
  );

const activeTitle = async (app) => (await noteRows(app)).find((row) => row.active)?.title;

test("after a note is loaded, a click into the editor and typing start at the note's first line", async (t) => {
  const dirs = makeHome("interface-caret");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);

  // A first note of two lines, written with the real pointer and keys, a word
  // of its second line made bold: the browser's selection ends up there.
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("First note");
  await app.key("Return");
  await app.type("with a bold word");
  await waitFor(async () => (await activeTitle(app)) === "First note", { what: "the first title" });
  await selectText(app, "bold");
  await clickMenu(app, "Bold");
  await waitFor(async () => (await editorHtml(app)).includes("<strong>bold</strong>"), { what: "the bold word" });
  await saveWithKeys(app);

  // New Note, a click in the middle of the editor, then typing.
  await clickNewNote(app);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("Second");
  await waitFor(async () => (await activeTitle(app)) === "Second", { what: "the title Second" });
  assert.deepEqual(await blocks(app), [["p", "Second"]]);

  // A typed heading mark makes the first line a heading and its title.
  await clickNewNote(app);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("# Ideas");
  await waitFor(async () => (await activeTitle(app)) === "Ideas", { what: "the title Ideas" });
  assert.deepEqual(await blocks(app), [["h1", "Ideas"]]);

  // Selecting another note: the click lands in that note's text.
  await openNote(app, "First note");
  await waitFor(async () => (await editorHtml(app)).includes("<strong>bold</strong>"), { what: "the first note" });
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type(" more");
  await waitFor(async () => (await blocks(app)).some(([, text]) => text.endsWith(" more")), {
    what: "the appended text",
  });
  assert.equal((await blocks(app)).length, 2);
  await settledScreenshot(app, "caret-after-load");

  // After a lock and an unlock, the first note shown takes the typing too.
  await saveWithKeys(app, "the second save");
  await clickText(app, "Lock");
  await unlockSpace(app, PASSWORD);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type(" again");
  await waitFor(async () => (await activeTitle(app)) === "Ideas again", { what: "the title Ideas again" });
  assert.deepEqual(await blocks(app), [["h1", "Ideas again"]]);

  // A language change rebuilds the editor from the note; the click still lands in it.
  await selectText(app, "again");
  await clickText(app, "Settings");
  const chinese = await app.session.findElement('select option[value="zh"]');
  await chinese.click();
  await app.key("Escape");
  await waitFor(() => app.evaluate("return document.querySelector('[role=dialog]') === null"), {
    what: "the settings to close",
  });
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("!");
  await waitFor(async () => (await activeTitle(app)) === "Ideas again!", { what: "the title Ideas again!" });
  assert.deepEqual(await blocks(app), [["h1", "Ideas again!"]]);
});
