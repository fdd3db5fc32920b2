// The main road in the real window: a new user creates a space, locks it and
// unlocks it; a vault path given at launch is chosen; the language sets the
// window title; a file handed over while unlocked is switched to after the
// native question, answered with real key presses.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, makeHome, startApp, waitFor } from "./lib/harness.mjs";
import {
  clickButton,
  fill,
  pageText,
  settledScreenshot,
  waitForNoText,
  waitForText,
  waitForUnlockScreen,
} from "./lib/interface.mjs";

const PASSWORD = "correct horse 42";
const CHOSEN = "🔴 [Frontend] 最终决定加载的空间路径: ";

/** Writes a vault file with the given notes through the real engine. */
async function writeVault(app, filename, password, notes) {
  await app.invoke("save_vault", { filename, password, content: JSON.stringify(notes) });
}

async function unlock(app, password) {
  await fill(app, "Space password...", password);
  await clickButton(app, "Unlock");
}

test("a new user creates a space, locks it and unlocks it again", async (t) => {
  const dirs = makeHome("interface-create");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");

  await waitForUnlockScreen(app, { create: true });
  await waitForText(app, "Create Space");
  await app.waitForOutput(CHOSEN + vault);
  await settledScreenshot(app, "interface-create-screen");
  assert.equal(fs.existsSync(vault), false, "nothing is written before the space is created");

  await fill(app, "Space password...", PASSWORD);
  await fill(app, "Confirm password...", PASSWORD);
  await clickButton(app, "Create Space");
  await waitFor(() => fs.existsSync(vault), { what: "the vault file" });
  assert.equal(fs.readFileSync(vault).subarray(0, 3).toString(), "v1:");
  await waitForText(app, "Untitled Note");
  await settledScreenshot(app, "interface-unlocked");

  const content = JSON.parse(await app.invoke("load_vault", { filename: vault, password: PASSWORD }));
  assert.deepEqual(
    content.map((note) => [note.title, note.content]),
    [["Untitled Note", ""]],
  );

  await clickButton(app, "Lock");
  await waitForUnlockScreen(app, { create: false });
  await settledScreenshot(app, "interface-unlock-screen");

  await unlock(app, "not the password");
  await waitForText(app, "Invalid password or corrupted space.");
  await settledScreenshot(app, "interface-unlock-error");

  await unlock(app, PASSWORD);
  await waitForText(app, "Untitled Note");
  await waitForNoText(app, "Invalid password or corrupted space.");
  assert.ok(!(await pageText(app)).includes("Space password..."));
});

test("started with a vault path, that file is chosen as an existing space and not stored", async (t) => {
  const dirs = makeHome("interface-launch-path");
  const vault = path.join(dirs.home, "elsewhere", "Work.hvault");
  fs.mkdirSync(path.dirname(vault));
  {
    const writer = await startApp({ dirs });
    try {
      await writeVault(writer, vault, PASSWORD, [{ id: "1700000000000", title: "Work plan", content: "<p>Work plan</p>" }]);
    } finally {
      await writer.close();
    }
  }

  const app = await startApp({ dirs, args: [vault] });
  t.after(() => app.close());
  await waitForUnlockScreen(app, { create: false });
  await app.waitForOutput(CHOSEN + vault);
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-vault-path')"), null);
  await unlock(app, PASSWORD);
  await waitForText(app, "Work plan");
});

test("choosing Chinese sets the window title, also at the next start", async (t) => {
  const dirs = makeHome("interface-language");
  const first = await startApp({ dirs });
  try {
    await waitFor(async () => (await first.windowTitle()) === "Tolvenar", { what: "the English title" });
    await waitForUnlockScreen(first, { create: true });
    await first.evaluate("localStorage.setItem('tolvenar-lang', 'zh'); location.reload();");
    await waitFor(async () => (await first.windowTitle()) === "托文纳", { what: "the Chinese title" });
    await waitForText(first, "创建全新的寂笺空间");
    await settledScreenshot(first, "interface-create-screen-zh");
  } finally {
    await first.close();
  }

  const app = await startApp({ dirs });
  t.after(() => app.close());
  await waitFor(async () => (await app.windowTitle()) === "托文纳", { what: "the Chinese title after a restart" });
  await waitForText(app, "创建空间");
});

test("a file handed to a second launch while unlocked is switched to after the native question", async (t) => {
  const dirs = makeHome("interface-switch");
  const other = path.join(dirs.home, "Other.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await writeVault(app, other, "other password", [{ id: "1", title: "Other space", content: "<p>Other space</p>" }]);

  await waitForUnlockScreen(app, { create: true });
  await fill(app, "Space password...", PASSWORD);
  await fill(app, "Confirm password...", PASSWORD);
  await clickButton(app, "Create Space");
  await waitForText(app, "Untitled Note");

  // Cancel keeps the open space.
  assert.equal((await launch([other], { dirs })).status, 0);
  let dialog = await app.findWindow("Tolvenar - Switch Space");
  await app.screenshotScreen("interface-switch-question");
  await app.key("Escape", dialog);
  await waitFor(async () => !(await app.findWindow("Tolvenar - Switch Space", 500).catch(() => null)), {
    what: "the question to close",
  });
  await waitForText(app, "Untitled Note");

  // Switch locks it and shows the handed file.
  assert.equal((await launch([other], { dirs })).status, 0);
  dialog = await app.findWindow("Tolvenar - Switch Space");
  await app.key("Return", dialog);
  await waitForUnlockScreen(app, { create: false });
  await unlock(app, "other password");
  await waitForText(app, "Other space");
});
