// Writing notes in the real window: typed text with its title, bold and
// coloured text, an image through the file chooser, a note deleted through
// the native confirmation; everything checked after save, lock and unlock,
// and in the vault file itself through the command tool.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { settledScreenshot, waitForText } from "./lib/interface.mjs";
import {
  chooseImageFile,
  clickDelete,
  clickMenu,
  clickText,
  createSpace,
  editorBlocks,
  editorHtml,
  loadVaultWithTool,
  nativeDialog,
  noteRows,
  noteTitles,
  openNote,
  saveWithKeys,
  selectText,
  typeInEditor,
  unlockSpace,
  waitForEditor,
} from "./lib/notes.mjs";

const PASSWORD = "notes password 7";

/** A small PNG picture written by ImageMagick. */
async function writePicture(file) {
  const made = await run("convert", ["-size", "160x80", "gradient:#3B82F6-#EC4899", file]);
  assert.equal(made.status, 0, made.stderr);
}

test("notes written, formatted, illustrated and deleted survive save, lock and unlock", async (t) => {
  const dirs = makeHome("interface-notes");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const picture = path.join(dirs.home, "picture.png");
  await writePicture(picture);
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);

  // Typing, then a pause: the title follows the first line and the dot shows.
  await typeInEditor(app, "Shopping list\nMilk and bread\nPICTURE");
  await waitFor(async () => (await noteRows(app))[0]?.title === "Shopping list", { what: "the new title" });
  assert.deepEqual(await noteRows(app), [{ title: "Shopping list", unsaved: true, active: true }]);

  // Bold, a colour from the palette, and an image in place of a word.
  await selectText(app, "Milk");
  await clickMenu(app, "Bold");
  await selectText(app, "bread");
  await clickMenu(app, "Text Color");
  await clickMenu(app, "#EF4444");
  await selectText(app, "PICTURE");
  await clickMenu(app, "Insert Image");
  await chooseImageFile(app, picture);
  await waitFor(async () => (await editorHtml(app)).includes("<img"), { what: "the inserted image" });
  await settledScreenshot(app, "notes-formatted-en");

  // A second note, and a third one that is deleted through the native question.
  await clickText(app, "New Note");
  await typeInEditor(app, "Second note");
  await clickText(app, "New Note");
  await typeInEditor(app, "Doomed note");
  await waitFor(async () => (await noteTitles(app)).join() === "Doomed note,Second note,Shopping list", {
    what: "three notes, newest first",
  });
  await saveWithKeys(app, "no unsaved dots");
  await clickDelete(app, "Doomed note");
  await app.key("Return", await nativeDialog(app, "Tolvenar"));
  await waitFor(async () => (await noteTitles(app)).join() === "Second note,Shopping list", { what: "the delete" });
  assert.equal((await noteRows(app)).find((row) => row.active)?.title, "Second note");

  // Saved, locked and unlocked: the notes, their order and their formatting are back.
  await saveWithKeys(app, "no unsaved dots");
  await clickText(app, "Lock");
  await unlockSpace(app, PASSWORD);
  assert.deepEqual(await noteTitles(app), ["Second note", "Shopping list"]);
  await openNote(app, "Shopping list");
  await waitFor(async () => (await editorBlocks(app))[0] === "Shopping list", { what: "the first note" });
  const html = await editorHtml(app);
  assert.match(html, /<strong>Milk<\/strong>/);
  assert.match(html, /<span style="color: (#EF4444|rgb\(239, 68, 68\));?">bread<\/span>/i);
  assert.match(html, /<img src="data:image\/png;base64,[A-Za-z0-9+/=]+"/);
  assert.ok(!html.includes("PICTURE"));

  // The file itself holds the two notes in list order, with what the editor wrote.
  const notes = await loadVaultWithTool(vault, PASSWORD);
  assert.deepEqual(
    notes.map((note) => note.title),
    ["Second note", "Shopping list"],
  );
  assert.equal(notes[0].content, "<p>Second note</p>");
  assert.match(notes[1].content, /^<p>Shopping list<\/p><p><strong>Milk<\/strong> and <span style="color: (#EF4444|rgb\(239, 68, 68\));?">bread<\/span><\/p><p><img src="data:image\/png;base64,/);
  const stored = Buffer.from(/base64,([^"]+)"/.exec(notes[1].content)[1], "base64");
  assert.deepEqual(stored, fs.readFileSync(picture));
  await settledScreenshot(app, "notes-unlocked-en");
});

test("the unlocked layout with a formatted note in Chinese", async (t) => {
  const dirs = makeHome("interface-notes-zh");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.evaluate('localStorage.setItem("tolvenar-lang", "zh"); setTimeout(() => location.reload(), 0);');
  await waitFor(() => app.evaluate('return document.readyState === "complete" && document.documentElement.innerText.includes("空间")'), { what: "the Chinese page" });
  await createSpace(app, PASSWORD);
  await waitForText(app, "新建手记");
  await typeInEditor(app, "Weekly plan\nCall the bank and water the plants");
  await selectText(app, "Call the bank");
  await clickMenu(app, "加粗");
  await selectText(app, "water the plants");
  await clickMenu(app, "Highlight");
  await waitFor(async () => (await noteRows(app))[0]?.title === "Weekly plan", { what: "the new title" });
  await app.evaluate("window.getSelection().removeAllRanges(); document.activeElement.blur();");
  await waitForEditor(app);
  await settledScreenshot(app, "notes-unlocked-zh");
});
