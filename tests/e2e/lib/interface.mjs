// Page-level helpers for the interface's end-to-end tests: fields found by
// their placeholder, buttons by their text, texts on the page.
import { waitFor } from "./harness.mjs";

/** The visible text of the page. */
export function pageText(app) {
  return app.evaluate("return document.body.innerText");
}

export function waitForText(app, text, timeoutMs = 15000) {
  return waitFor(async () => (await pageText(app)).includes(text), { timeoutMs, what: `the text ${JSON.stringify(text)}` });
}

export function waitForNoText(app, text, timeoutMs = 15000) {
  return waitFor(async () => !(await pageText(app)).includes(text), { timeoutMs, what: `no text ${JSON.stringify(text)}` });
}

export async function hasField(app, placeholder) {
  return (await app.session.findElements(`input[placeholder="${placeholder}"]`)).length > 0;
}

/** Types into the field or text area with that placeholder, through WebDriver key input. */
export async function fill(app, placeholder, text) {
  const field = await waitFor(
    async () =>
      (await app.session.findElements(`input[placeholder="${placeholder}"], textarea[placeholder="${placeholder}"]`))[0],
    { what: `the field ${placeholder}` },
  );
  // WebDriver's clear() sets the value without the input event a controlled
  // field listens to, so the old text can come back under the new keys:
  // select everything and delete it as a user would, then type.
  await field.clear();
  await field.sendKeys("\uE009a\uE000\uE003");
  await field.sendKeys(text);
  await waitFor(async () => (await field.property("value")) === text, { what: `the field ${placeholder} holding the typed text` });
}

/** Clicks the first button whose text contains `label`. */
export async function clickButton(app, label) {
  const button = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements("button")) {
        if ((await candidate.text()).includes(label)) return candidate;
      }
      return null;
    },
    { what: `the button ${label}` },
  );
  await button.click();
}

/** The unlock screen in the given mode, once the start-up splash has gone. */
export async function waitForUnlockScreen(app, { create }) {
  await waitFor(async () => (await hasField(app, "Space password...")) || (await hasField(app, "输入空间密码...")), {
    what: "the unlock screen",
    timeoutMs: 15000,
  });
  const confirmShown = (await hasField(app, "Confirm password...")) || (await hasField(app, "再次确认空间密码..."));
  if (confirmShown !== create) throw new Error(`expected the ${create ? "create" : "unlock"} screen`);
}

/** A screenshot once the page's images have loaded and two frames have been drawn. */
export async function settledScreenshot(app, name) {
  await waitFor(() => app.evaluate("return [...document.images].every((image) => image.complete)"), {
    what: "the page's images",
  });
  await app.evaluateAsync(
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); await new Promise((done) => setTimeout(done, 300));",
  );
  return app.screenshot(name);
}

/**
 * Answers the native file dialog with that title by typing the path into its
 * location field. Key presses sent while the dialog is still coming up can be
 * lost, so it types again until the dialog has closed.
 */
export async function answerFileDialog(app, title, file) {
  const dialog = await app.findWindow(title);
  const closed = () => waitFor(async () => !(await app.findWindow(title, 300).catch(() => null)), {
    timeoutMs: 3000,
    what: `the dialog ${title} to close`,
  });
  await waitFor(
    async () => {
      await app.key(["ctrl+l", "ctrl+a"], dialog);
      await app.type(file, dialog);
      await app.key("Return", dialog);
      return closed().then(
        () => true,
        () => false,
      );
    },
    { timeoutMs: 30000, what: `the dialog ${title} to take ${file}` },
  );
}
