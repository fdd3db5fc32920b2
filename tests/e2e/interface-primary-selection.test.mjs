// A secret selected with the real pointer, revealed or typed into the seal
// dialog, becomes X's primary selection, which any program can read (a middle
// click pastes it); copied with Ctrl+C it goes to the clipboard as well. It
// must be gone from both once the dialog closes, and once the space locks
// while the reveal dialog is still open (here: the idle lock), unless another
// program has copied something since. The caret of the editor survives:
// typing after a seal goes on after the sealed passage.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { clipboardText, primarySelectionText } from "./lib/clipboard.mjs";
import { makeHome, run, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, fill, pageText, waitForNoText, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";
import { clickMenu, createSpace, editorBlocks, selectText, typeInEditor } from "./lib/notes.mjs";

const PASSWORD = "primary password";
const KEY = "tide 7";
const SECRET = "zebra8812";
const REVEALED = '[data-testid="revealed-secret"]';

/** Another program copies text; it serves the clipboard until someone else takes it. */
function copyElsewhere(t, text) {
  const owner = spawn("xclip", ["-i", "-quiet", "-selection", "clipboard"], { stdio: ["pipe", "ignore", "ignore"] });
  owner.stdin.end(text);
  t.after(() => owner.kill());
  return waitFor(async () => (await clipboardText()) === text, { what: "the other program's copy" });
}

/** Ctrl+C with real keys: the selected secret is on the clipboard. */
async function copySecret(app) {
  await app.key("ctrl+c");
  await waitFor(async () => (await clipboardText()) === SECRET, { what: "the secret on the clipboard" });
}

const clipboardEmptied = () =>
  waitFor(async () => ["", null].includes(await clipboardText()), { timeoutMs: 3000, what: "the clipboard to be emptied" });

/** Where page coordinates land in the window, learnt from a real pointer move. */
async function pageOrigin(app) {
  const id = await app.windowId();
  await app.evaluate("window.__pointer = null; addEventListener('mousemove', (event) => (window.__pointer = [event.clientX, event.clientY]));");
  await run("xdotool", ["mousemove", "--window", id, "400", "300"]);
  await sleep(100);
  await run("xdotool", ["mousemove", "--window", id, "401", "301"]);
  const [x, y] = await waitFor(() => app.evaluate("return window.__pointer"), { what: "the pointer in the page" });
  return { id, dx: 401 - x, dy: 301 - y };
}

/** Double-clicks the secret in that element with the real pointer, as a person selects a word. */
async function selectSecretWithPointer(app, origin, selector) {
  const [x, y] = await app.evaluate(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect(); return [box.x + 12, box.y + Math.min(16, box.height / 2)];`,
    [selector],
  );
  await run("xdotool", ["mousemove", "--window", origin.id, String(Math.round(x + origin.dx)), String(Math.round(y + origin.dy))]);
  await run("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
  await waitFor(async () => (await primarySelectionText()) === SECRET, { what: "the secret in the primary selection" });
}

async function selectRevealedWithPointer(app, origin) {
  await waitFor(async () => (await app.evaluate(`return document.querySelector('${REVEALED}')?.textContent`)) === SECRET, {
    what: "the revealed secret",
  });
  await selectSecretWithPointer(app, origin, REVEALED);
}

async function chooseOneMinuteLock(app) {
  await clickButton(app, "Settings");
  const option = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements("option")) if ((await candidate.text()).trim() === "1 Minute") return candidate;
      return null;
    },
    { what: "the one-minute choice" },
  );
  await option.click();
  await clickButton(app, "Done");
  await waitForNoText(app, "Auto-Lock");
}

async function openSealed(app) {
  // Two clicks on the passage within half a second would be a double click.
  await sleep(600);
  await (await app.session.findElement(".ProseMirror span.hushlet-mark")).click();
  await waitForText(app, "Reveal Hushlet");
}

test("a selected or copied secret leaves the primary selection and the clipboard when its dialog closes and when the space locks", async (t) => {
  const app = await startApp({ dirs: makeHome("interface-primary-selection") });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await chooseOneMinuteLock(app);
  await typeInEditor(app, "Meet at the harbour");
  await selectText(app, "harbour");
  await clickMenu(app, "Hushlet");
  await waitForText(app, "Seal Hushlet");
  await fill(app, "Hushlet Key (immutable)", KEY);
  await fill(app, "Confirm Hushlet Key", KEY);
  await fill(app, "Enter hushlet...", SECRET);
  await waitForNoText(app, "The hushlet must differ");
  const origin = await pageOrigin(app);
  await selectSecretWithPointer(app, origin, 'textarea[placeholder="Enter hushlet..."]');
  for (const button of await app.session.findElements('[role="dialog"] button')) {
    if ((await button.text()) === "Save") await button.click();
  }
  await waitForNoText(app, "Seal Hushlet");
  assert.equal(await primarySelectionText(), null, "no text left in the primary selection after the seal");
  await app.type(" today");
  await waitFor(async () => (await editorBlocks(app))[0] === "Meet at the harbour today", { what: "typing after the seal" });

  // The key is remembered: the passage opens at once.
  await openSealed(app);
  await selectRevealedWithPointer(app, origin);
  await copySecret(app);
  await app.key("Escape");
  await waitForNoText(app, "Reveal Hushlet");
  assert.equal(await primarySelectionText(), null, "no text left in the primary selection after Escape");
  await clipboardEmptied();

  // Something another program copied since is left where it is.
  await openSealed(app);
  await selectRevealedWithPointer(app, origin);
  await copySecret(app);
  await copyElsewhere(t, "a shopping list");
  await clickButton(app, "Close");
  await waitForNoText(app, "Reveal Hushlet");
  assert.equal(await primarySelectionText(), null, "no text left in the primary selection after Close");
  await sleep(1000);
  assert.equal(await clipboardText(), "a shopping list");

  // Locked while the dialog is open: the idle lock, a minute after the last input.
  await openSealed(app);
  await selectRevealedWithPointer(app, origin);
  await copySecret(app);
  await waitFor(async () => !(await pageText(app)).includes("Reveal Hushlet"), { what: "the idle lock", timeoutMs: 90_000 });
  await waitForUnlockScreen(app, { create: false });
  assert.equal(await primarySelectionText(), null, "no text left in the primary selection after the lock");
  await clipboardEmptied();
});
