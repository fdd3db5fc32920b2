// The page repaints what a menu or a native dialog covered as soon as it
// closes, with the pointer kept off the window (passing over a stale patch
// would repaint it): pictures of the window taken before opening and after
// closing are the same. The stale patches showed most readily on a bare X
// server (TOLVENAR_E2E_WM=none).
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { artifacts, run, sleep, startApp } from "./lib/harness.mjs";
import { createSpace, typeInEditor } from "./lib/notes.mjs";

let grabs = 0;

/** A PNG of the window as X shows it now (whatever covers it included). */
async function grabWindow(app, name) {
  const file = path.join(artifacts, `shell-repaint-${String(++grabs).padStart(2, "0")}-${name}.png`);
  const result = await run("/usr/bin/import", ["-window", await app.windowId(), file]);
  assert.equal(result.status, 0, result.stderr);
  return file;
}

/** How many pixels differ between two pictures of the same size. */
async function differingPixels(first, second) {
  const result = await run("/usr/bin/compare", ["-metric", "AE", first, second, "null:"]);
  assert.notEqual(result.status, 2, result.stderr);
  return Number.parseFloat(result.stderr);
}

/**
 * The window once it has stopped changing. A scroll indicator stays up,
 * unchanged, for over a second before it fades out, so two pictures half a
 * second apart are not enough: the window must look the same for three seconds.
 */
async function stillPicture(app, name) {
  let previous = await grabWindow(app, name);
  let unchanged = 0;
  for (let attempt = 0; attempt < 40; attempt++) {
    await sleep(500);
    const next = await grabWindow(app, name);
    unchanged = (await differingPixels(previous, next)) === 0 ? unchanged + 1 : 0;
    if (unchanged === 6) return next;
    previous = next;
  }
  assert.fail(`the window did not settle (${name})`);
}

async function expectSameAs(app, before, name) {
  // Long enough for a repaint; too short for anything else to change.
  await sleep(1000);
  const after = await grabWindow(app, name);
  assert.equal(await differingPixels(before, after), 0, `${path.basename(after)} differs from ${path.basename(before)}`);
}

test("closing a menu or a native dialog leaves no patch over the page", async (t) => {
  const app = await startApp();
  t.after(() => app.close());
  await createSpace(app, "repaint password");
  await typeInEditor(app, "Words under the menus and dialogs");
  // No caret blinking in the editor.
  await app.evaluate("document.activeElement && document.activeElement.blur()");
  const geometry = await app.windowGeometry();
  await run("xdotool", ["mousemove", String(geometry.x + geometry.width + 200), String(geometry.y + geometry.height + 200)]);
  const before = await stillPicture(app, "before");

  // The Edit menu drops down over the page; Escape closes it.
  for (const key of ["F10", "Right", "Right", "Down"]) {
    await app.key(key);
    await sleep(150);
  }
  await grabWindow(app, "menu-open");
  await app.key("Escape");
  await sleep(100);
  await app.key("Escape");
  await expectSameAs(app, before, "after-menu");

  // The About box under Help (F10, then Left wraps round to Help).
  for (const key of ["F10", "Left", "Down", "Return"]) {
    await app.key(key);
    await sleep(150);
  }
  const about = await app.findWindow("About Tolvenar");
  await sleep(500);
  await app.key("Escape", about);
  await expectSameAs(app, before, "after-about");

  // A native message dialog, answered with a key.
  const answered = app.invoke("plugin:dialog|message", { message: "Covering the page", title: "Repaint check" });
  const dialog = await app.findWindow("Repaint check");
  await sleep(500);
  await app.key("Return", dialog);
  await answered;
  await expectSameAs(app, before, "after-dialog");
});
