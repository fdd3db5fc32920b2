// A long note list in the real window: only the rows in view are in the page,
// each drawn in one layer; real keys (xdotool) reach notes far out of view
// with Tab, the arrows, Home and End, and Enter opens them; a note made
// active from outside the list is scrolled into view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { buttonMiddle, commandTool, editorBlocks, nativeDialog, pointerClick, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "long list password 5";
const COUNT = 3000;

function writeLongSpace(dir) {
  const notes = Array.from({ length: COUNT }, (_, index) => ({
    id: String(1700000000000 + index),
    title: `Note ${index + 1}`,
    content: `<p>Note ${index + 1}</p>`,
  }));
  const filename = path.join(dir, "Tolvenar.hvault");
  execFileSync(commandTool, ["save_vault", "-"], { input: JSON.stringify({ filename, password: PASSWORD, content: JSON.stringify(notes) }) });
  return filename;
}

/** The list as the page holds it: its drawn rows, the focused and the active one, and where they stand. */
const listState = (app) =>
  app.evaluate(`
    const nav = document.querySelector("nav");
    const box = nav.getBoundingClientRect();
    const place = (element) => {
      const row = element && element.closest("li[data-note-id]");
      if (!row) return null;
      const rect = row.getBoundingClientRect();
      return { title: row.textContent, place: Number(row.getAttribute("aria-posinset")),
               inView: rect.top >= box.top - 1 && rect.bottom <= box.bottom + 1 };
    };
    const rows = [...nav.querySelectorAll("li[data-note-id]")];
    return {
      drawn: rows.length,
      sizes: [...new Set(rows.map((row) => row.getAttribute("aria-setsize")))],
      focused: place(document.activeElement),
      active: place(nav.querySelector('[aria-current="true"]')),
    };`);

const waitForFocus = (app, place) =>
  waitFor(async () => (await listState(app)).focused?.place === place, { what: `the keyboard on note ${place}` });

const waitForOpen = (app, text) => waitFor(async () => (await editorBlocks(app))[0] === text, { what: `the note ${text} open` });

test("a long list holds only the rows in view, one layer each, and real keys reach every note", async (t) => {
  const dirs = makeHome("interface-note-list");
  writeLongSpace(dirs.documents);
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await unlockSpace(app, PASSWORD);

  const start = await listState(app);
  assert.ok(start.drawn > 10 && start.drawn < 100, `${start.drawn} rows drawn`);
  assert.deepEqual(start.sizes, [String(COUNT)]);
  assert.deepEqual(start.active, { title: "Note 1", place: 1, inView: true });
  // No row, nor anything in it, is positioned, moved or faded: each row is one drawing layer.
  const layered = await app.evaluate(`
    return [...document.querySelectorAll("nav li[data-note-id], nav li[data-note-id] *")].filter((element) => {
      const style = getComputedStyle(element);
      return style.position !== "static" || style.transform !== "none" || style.opacity !== "1" || style.translate !== "none";
    }).length;`);
  assert.equal(layered, 0);

  // Tab: from the first row through open and delete buttons, past the rows drawn at the start.
  await pointerClick(app, await app.evaluate(`
    const box = document.querySelector("nav li[data-note-id] > button").getBoundingClientRect();
    return { x: box.left + 40, y: box.top + box.height / 2 };`));
  await waitForFocus(app, 1);
  // In small steps: each waits for the list to follow the keyboard.
  const steps = Math.ceil((start.drawn + 10) / 5) * 5;
  for (let reached = 1; reached <= steps; reached += 5) {
    await app.key(Array(10).fill("Tab"));
    await waitForFocus(app, reached + 5);
  }
  assert.equal((await listState(app)).focused.inView, true);
  await app.key("Return");
  await waitForOpen(app, `Note ${steps + 1}`);

  // The arrows, End and Home move the keyboard between notes, Enter opens the note.
  await app.key(["Down", "Down"]);
  await waitForFocus(app, steps + 3);
  await app.key("End");
  await waitForFocus(app, COUNT);
  await app.key("Up");
  await waitForFocus(app, COUNT - 1);
  assert.equal((await listState(app)).focused.inView, true);
  await app.key("Return");
  await waitForOpen(app, `Note ${COUNT - 1}`);
  await app.key("Home");
  await waitForFocus(app, 1);
  await app.key("End");
  await waitForFocus(app, COUNT);
  await app.key("Return");
  await waitForOpen(app, `Note ${COUNT}`);

  // The active note at the end deleted from the keyboard: the first note becomes active, and in view.
  await app.key("Tab");
  await waitFor(() => app.evaluate(`return document.activeElement.title === "Delete"`), { what: "the delete button" });
  await app.key("Return");
  await app.key("Return", await nativeDialog(app, "Tolvenar"));
  await waitFor(async () => (await listState(app)).active?.title === "Note 1", { what: "the first note active" });
  await waitFor(async () => (await listState(app)).active.inView, { what: "the first note in view" });

  // Scrolled to the end of the list, New Note makes a note at the top active: the list shows it.
  await app.evaluate(`document.querySelector("nav").scrollTop = 1e9;`);
  await waitFor(async () => (await listState(app)).active === null, { what: "the list at its end" });
  await pointerClick(app, await buttonMiddle(app, "New Note"));
  await waitFor(async () => (await listState(app)).active?.title === "Untitled Note", { what: "the new note active" });
  await waitFor(async () => (await listState(app)).active.inView, { what: "the new note in view" });
});
