// The floating menu over a selection lies above everything else in the editor
// pane, the toolbar in its top-right corner included: over a word on a note's
// first line the menu covers part of Export & Share and Save, and a click on
// its visible Seal button must seal, not export. Checked with the real pointer
// (xdotool) at several window sizes and in both languages.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { waitForText } from "./lib/interface.mjs";
import { EDITOR, MENU, pointerClick, unlockSpace, waitForMenu } from "./lib/notes.mjs";

const PASSWORD = "menu password 4";
const FIRST_LINE =
  "Alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec " +
  "romeo sierra tango uniform victor whiskey xray yankee zulu amber bronze cobalt denim ebony fuchsia";
// The usual window, a wide one, and one narrower than the wide layout.
const SIZES = [
  [800, 600],
  [1280, 800],
  [600, 480],
];

/** The word at the right end of the note's first visual line, and its middle. */
function lastWordOfFirstLine(app) {
  return app.evaluate(
    `const text = document.querySelector(arguments[0] + " p").firstChild;
     let first = null;
     let best = null;
     for (const match of text.data.matchAll(/\\S+/g)) {
       const range = document.createRange();
       range.setStart(text, match.index);
       range.setEnd(text, match.index + match[0].length);
       // A word after a line break also gets an empty box at the end of the line before.
       const box = [...range.getClientRects()].filter((rect) => rect.width > 0).pop();
       first ??= box;
       if (Math.abs(box.top - first.top) > 2) break;
       best = { word: match[0], x: box.left + box.width / 2, y: box.top + box.height / 2 };
     }
     return best;`,
    [EDITOR],
  );
}

const openDialogs = (app) => app.evaluate("return document.querySelector('[data-open-dialogs]').getAttribute('data-open-dialogs')");

async function resize(app, width, height) {
  const resized = await run("xdotool", ["windowsize", await app.windowId(), String(width), String(height)]);
  assert.equal(resized.status, 0, resized.stderr);
  // The web view's height is the window's less anything drawn above it.
  await waitFor(
    async () => {
      const geometry = await app.windowGeometry();
      const view = await app.evaluate("return window.innerWidth");
      return geometry.width === width && geometry.height === height && view === width;
    },
    { what: `the window at ${width} x ${height}` },
  );
}

/** Selects the last word of the first line with a real double click and clicks the menu's Seal button. */
async function sealFromFirstLine(app, label, name) {
  const target = await lastWordOfFirstLine(app);
  await pointerClick(app, target, { count: 2 });
  await waitForMenu(app);
  const selected = () => app.evaluate("return window.getSelection().toString().trim()");
  await waitFor(async () => (await selected()) === target.word, { what: `the word ${target.word} selected` }).catch(
    async (error) => assert.fail(`${error.message}; selected: ${JSON.stringify(await selected())} ${JSON.stringify(target)}`),
  );
  // Every button of the menu is what lies at its middle and in its upper
  // part (where the toolbar lies under the menu on the first line).
  const buttons = await waitFor(
    () =>
      app.evaluate(
        `const menu = document.querySelector(arguments[0]);
         return [...menu.querySelectorAll("button")].map((button) => {
           const box = button.getBoundingClientRect();
           const points = [0.5, 0.25].map((part) => {
             const point = { x: box.left + box.width / 2, y: box.top + box.height * part };
             const hit = document.elementFromPoint(point.x, point.y);
             return { ...point, isButton: hit !== null && hit.closest("button") === button, hit: hit?.outerHTML.slice(0, 100) };
           });
           return { label: button.title || button.textContent.trim(), points };
         });`,
        [MENU],
      ),
    { what: "the menu's buttons" },
  );
  // The screen, not the page: the driver's page capture stalls after a resize.
  await app.screenshotScreen(`selection-menu-${name}`);
  for (const button of buttons) {
    for (const point of button.points) {
      assert.ok(point.isButton, `${name}: at (${point.x}, ${point.y}) of ${button.label} lies ${point.hit}`);
    }
  }
  const seal = buttons.find((button) => button.label === label);
  assert.ok(seal, `${name}: no ${label} button in the menu`);
  // A real click on the upper part of Seal, over the toolbar.
  await pointerClick(app, seal.points[1]);
  await waitFor(async () => (await openDialogs(app)) === "seal", { what: `${name}: the seal dialog` }).catch(
    async (error) => assert.fail(`${error.message}; open: ${JSON.stringify(await openDialogs(app))}`),
  );
  await app.key("Escape");
  await waitFor(async () => (await openDialogs(app)) === "", { what: "the seal dialog to close" });
}

test("a click on the selection menu's Seal button over the first line seals, at every size and in both languages", async (t) => {
  const dirs = makeHome("interface-selection-menu");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const content = JSON.stringify([
    { id: "1700000000001", title: "Alpha", content: `<p>${FIRST_LINE}</p><p>Second line</p>` },
  ]);
  await app.invoke("save_vault", { filename: path.join(dirs.documents, "Tolvenar.hvault"), password: PASSWORD, content });

  for (const [language, label] of [
    ["en", "Hushlet"],
    ["zh", "寂笺"],
  ]) {
    await app.evaluate(`localStorage.setItem("tolvenar-lang", arguments[0]); location.reload();`, [language]);
    await unlockSpace(app, PASSWORD);
    await waitForText(app, FIRST_LINE.slice(0, 20));
    for (const [width, height] of SIZES) {
      await resize(app, width, height);
      await sealFromFirstLine(app, label, `${language}-${width}x${height}`);
    }
  }
});
