// Page helpers for the unlocked space: create or unlock a space, write into
// the editor with real key presses, select text, use the selection menu and
// the note list, answer native dialogs, and read a vault file back through
// the command tool.
import path from "node:path";
import { spawn } from "node:child_process";
import { binary, run, waitFor } from "./harness.mjs";
import { clickButton, waitForUnlockScreen } from "./interface.mjs";

export const EDITOR = ".ProseMirror";
export const MENU = '[data-testid="selection-menu"]';
export const commandTool = path.join(path.dirname(binary), "tolvenar-cmd");

// For page scripts: the range of the first occurrence of `wanted` in the
// element's text, or null.
const TEXT_RANGE = `function textRange(root, wanted) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(wanted);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + wanted.length);
    return range;
  }
  return null;
}`;

/** Waits until the editor of the unlocked space is shown. */
export function waitForEditor(app, timeoutMs = 15000) {
  return waitFor(() => app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)}) !== null`), {
    timeoutMs,
    what: "the editor",
  });
}

/** Types the password into every password field and submits with Enter (works in any language). */
async function submitPasswords(app, password) {
  const fields = await waitFor(
    async () => {
      const found = await app.session.findElements('input[type="password"]');
      return found.length > 0 ? found : null;
    },
    { what: "the password fields" },
  );
  for (const field of fields) {
    await field.clear();
    await field.sendKeys(password);
  }
  await fields[fields.length - 1].sendKeys("\uE007");
}

/** On the create screen: creates the space and waits for its editor. */
export async function createSpace(app, password) {
  await waitForUnlockScreen(app, { create: true });
  await submitPasswords(app, password);
  await waitForEditor(app);
}

/** On the unlock screen: unlocks and waits for the editor. */
export async function unlockSpace(app, password) {
  await waitForUnlockScreen(app, { create: false });
  await submitPasswords(app, password);
  await waitForEditor(app);
}

/** Focuses the editor with a click and puts the caret at the end of its text. */
export async function focusEditorEnd(app) {
  const editor = await app.session.findElement(EDITOR);
  await editor.click();
  await app.evaluate(`
    const editor = document.querySelector(${JSON.stringify(EDITOR)});
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(editor.lastElementChild ?? editor);
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);`);
}

/**
 * Types into the editor at the end of its text, with WebDriver's key input
 * (key events through the web view, as from the keyboard). Lines of `text`
 * become paragraphs (Enter between them).
 */
export async function typeInEditor(app, text) {
  await focusEditorEnd(app);
  const editor = await app.session.findElement(EDITOR);
  await editor.sendKeys(text.split("\n").join("\uE007"));
  await waitFor(async () => (await editorBlocks(app)).join("\n").endsWith(text), {
    what: `the typed text ${JSON.stringify(text)}`,
  });
}

/** The editor's HTML as the page shows it. */
export function editorHtml(app) {
  return app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)}).innerHTML`);
}

/** The addresses of the pictures in the editor, in order. */
export function pictureSources(app) {
  return app.evaluate(
    `return [...document.querySelectorAll(arguments[0] + " img[src]")].map((img) => img.getAttribute("src"))`,
    [EDITOR],
  );
}

/** The editor's text, block by block. */
export function editorBlocks(app) {
  return app.evaluate(
    `return [...document.querySelector(${JSON.stringify(EDITOR)}).children].map((block) => block.textContent)`,
  );
}

/**
 * Selects the first occurrence of `text` in the editor as a user would with
 * the mouse, and waits for the selection menu.
 */
export async function selectText(app, text) {
  // The editor may still be taking in the last key presses and put its own
  // caret back; select again until the menu answers.
  for (let attempt = 1; ; attempt += 1) {
    const found = await app.evaluate(
      `${TEXT_RANGE}
       const [wanted, selector] = arguments;
       const editor = document.querySelector(selector);
       editor.focus();
       const range = textRange(editor, wanted);
       if (range === null) return false;
       const selection = window.getSelection();
       selection.removeAllRanges();
       selection.addRange(range);
       return true;`,
      [text, EDITOR],
    );
    if (!found) throw new Error(`no text ${JSON.stringify(text)} in the editor`);
    try {
      await waitForMenu(app, 1500);
      const selected = await app.evaluate("return window.getSelection().toString()");
      if (selected === text) return;
    } catch (error) {
      if (attempt >= 5) throw error;
    }
  }
}

export function waitForMenu(app, timeoutMs = 10000) {
  return waitFor(
    () =>
      app.evaluate(
        `const menu = document.querySelector(${JSON.stringify(MENU)});
         return menu !== null && menu.isConnected && getComputedStyle(menu).visibility === "visible";`,
      ),
    { timeoutMs, what: "the selection menu" },
  );
}

/** Clicks a button of the selection menu, found by its tooltip or text. */
export async function clickMenu(app, label) {
  const button = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements(`${MENU} button`)) {
        if ((await candidate.attribute("title")) === label || (await candidate.text()) === label) return candidate;
        if ((await candidate.attribute("aria-label")) === label) return candidate;
      }
      return null;
    },
    { what: `the menu button ${label}` },
  );
  await button.click();
}

/** The rows of the note list: title, unsaved dot, active. */
export function noteRows(app) {
  return app.evaluate(`return [...document.querySelectorAll("nav [data-note-id]")].map((row) => ({
    title: row.textContent,
    unsaved: row.querySelector('[data-testid="unsaved-dot"]') !== null,
    active: row.querySelector('[aria-current="true"]') !== null,
  }))`);
}

export const noteTitles = async (app) => (await noteRows(app)).map((row) => row.title);

/** The CSS selector of the list row with that title. */
async function rowSelector(app, title) {
  const id = await waitFor(
    () =>
      app.evaluate(
        `const row = [...document.querySelectorAll("nav [data-note-id]")].find((row) => row.textContent === arguments[0]);
         return row ? row.getAttribute("data-note-id") : null;`,
        [title],
      ),
    { what: `the note ${title}` },
  );
  return `nav [data-note-id="${id}"]`;
}

/** Selects a note by its title in the list. */
export async function openNote(app, title) {
  await (await app.session.findElement(`${await rowSelector(app, title)} > button:first-child`)).click();
}

/** Clicks the delete button of a note's row (shown under the pointer). */
export async function clickDelete(app, title) {
  await (await app.session.findElement(`${await rowSelector(app, title)} button[title="Delete"]`)).click();
}

/** A visible native dialog with that title (other than the application window). */
export async function nativeDialog(app, title, timeoutMs = 10000) {
  const main = await app.windowId();
  return waitFor(
    async () => {
      const result = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
      return result.stdout.split("\n").filter((id) => id && id !== main).pop();
    },
    { timeoutMs, what: `a dialog named ${title}` },
  );
}

/**
 * Answers the editor's image chooser with a file. Under WebDriver, WebKit
 * answers a page's file chooser itself, with the files sent to its input,
 * and never shows GTK's chooser; so the file goes to the input that the menu's
 * Insert Image button opens.
 */
export async function chooseImageFile(app, file) {
  const input = await app.session.findElement('input[type="file"][accept="image/*"]');
  await input.sendKeys(file);
}

/** Clicks a toolbar or sidebar button by its text. */
export const clickText = clickButton;

/** Ctrl+S with real keys, and the wait until no note shows the unsaved dot. */
export async function saveWithKeys(app, what = "the save") {
  await app.key("ctrl+s");
  await waitFor(async () => (await noteRows(app)).every((row) => !row.unsaved), { what });
}

/** Writes a vault file with the command tool, as any other program would: a process of its own. */
export async function saveVaultWithTool(filename, password, notes) {
  const child = spawn(commandTool, ["save_vault", "-"], { stdio: ["pipe", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.stdin.end(JSON.stringify({ filename, password, content: JSON.stringify(notes) }));
  const status = await new Promise((resolve) => child.on("close", resolve));
  if (status !== 0) throw new Error(`tolvenar-cmd save_vault failed (${status}): ${stderr}`);
}

/** Reads a vault file with the command tool: the notes it holds. */
export async function loadVaultWithTool(filename, password) {
  const child = spawn(commandTool, ["load_vault", "-"], { stdio: ["pipe", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.stdin.end(JSON.stringify({ filename, password }));
  const status = await new Promise((resolve) => child.on("close", resolve));
  if (status !== 0) throw new Error(`tolvenar-cmd load_vault failed (${status}): ${stdout}${stderr}`);
  return JSON.parse(JSON.parse(stdout));
}

/**
 * Clicks with the real pointer (xdotool) at a point of the page, in CSS
 * pixels from the top left of the view; `count` 2 is a double click.
 */
export async function pointerClick(app, point, { count = 1 } = {}) {
  await clickOnScreen(app, await onScreen(app, point), { count });
}

/**
 * A point of the page (CSS pixels from the top left of the view) in the
 * window's pixels, for a click at a moment when the page itself is too busy
 * to answer where it is.
 */
export async function onScreen(app, { x, y }) {
  const geometry = await app.windowGeometry();
  const view = await app.evaluate("return { width: window.innerWidth, height: window.innerHeight }");
  // The web view fills the window below anything the window draws above it.
  return { left: Math.round(x + (geometry.width - view.width)), top: Math.round(y + (geometry.height - view.height)) };
}

/** Clicks with the real pointer at a point from onScreen; `count` 2 is a double click. */
export async function clickOnScreen(app, { left, top }, { count = 1 } = {}) {
  const window = await app.windowId();
  const moved = await run("xdotool", ["mousemove", "--window", window, "--sync", String(left), String(top)]);
  if (moved.status !== 0) throw new Error(`xdotool mousemove: ${moved.stderr}`);
  const clicked = await run("xdotool", ["click", "--repeat", String(count), "--delay", "80", "1"]);
  if (clicked.status !== 0) throw new Error(`xdotool click: ${clicked.stderr}`);
}

/**
 * The middle of the first button whose text holds `label` (`exact`: is
 * `label`, white space aside), in CSS pixels.
 */
export function buttonMiddle(app, label, { exact = false } = {}) {
  return app.evaluate(
    `const [label, exact] = arguments;
     const button = [...document.querySelectorAll("button")].find((button) =>
       exact ? button.textContent.trim() === label : button.textContent.includes(label));
     const box = button.getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    [label, exact],
  );
}

/**
 * Types at the end of the editor with real keys, after a real click on its
 * first line, and waits until every key has reached the page (the editor
 * reports the edit to the session only after a pause).
 */
export async function typeInEditorWithRealKeys(app, text) {
  const point = await app.evaluate(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + Math.min(box.height / 2, 20) };`,
    [EDITOR],
  );
  await pointerClick(app, point);
  await app.key("ctrl+End");
  await app.type(text);
  await waitFor(
    () => app.evaluate(`return document.querySelector(arguments[0]).textContent.endsWith(arguments[1])`, [EDITOR, text]),
    { intervalMs: 20, what: `the typed text ${JSON.stringify(text)}` },
  );
}

/** The middle of the first element that matches the selector, in CSS pixels. */
export function middleOf(app, selector) {
  return app.evaluate(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    [selector],
  );
}

/** The middle of the first occurrence of `text` in the editor, in CSS pixels. */
export function textMiddle(app, text) {
  return app.evaluate(
    `${TEXT_RANGE}
     const [wanted, selector] = arguments;
     const range = textRange(document.querySelector(selector), wanted);
     if (range === null) throw new Error("no text " + JSON.stringify(wanted) + " in the editor");
     const box = range.getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    [text, EDITOR],
  );
}
