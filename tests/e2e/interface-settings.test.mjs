// The settings in the real window: a new master password that alone opens the
// space after a restart, the interface language, and another vault file
// chosen in the native open dialog, answered with real key presses.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import {
  answerFileDialog,
  clickButton,
  fill,
  hasField,
  pageText,
  settledScreenshot,
  waitForNoText,
  waitForText,
  waitForUnlockScreen,
} from "./lib/interface.mjs";

const PASSWORD = "first password 1";
const CHOSEN = "🔴 [Frontend] 最终决定加载的空间路径: ";

async function createSpace(app, password) {
  await waitForUnlockScreen(app, { create: true });
  await fill(app, "Space password...", password);
  await fill(app, "Confirm password...", password);
  await clickButton(app, "Create Space");
  await waitForText(app, "Untitled Note");
}

async function unlock(app, password, { placeholder = "Space password...", button = "Unlock" } = {}) {
  await fill(app, placeholder, password);
  await clickButton(app, button);
}

async function openSettings(app, label = "Settings") {
  await clickButton(app, label);
  await waitFor(() => app.evaluate("return document.querySelector('[role=dialog]') !== null"), { what: "the settings" });
}

/** Picks an option of the settings' select that offers it, as a user's click would. */
async function choose(app, value) {
  const option = await app.session.findElement(`select option[value="${value}"]`);
  await option.click();
}

test("change the master password and unlock with the new one after a restart (the old one is refused)", async (t) => {
  const dirs = makeHome("settings-password");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const newPassword = "  second password 2 ";
  {
    const app = await startApp({ dirs });
    try {
      await createSpace(app, PASSWORD);
      // An edit not saved yet: the password change writes it.
      const editor = await app.session.findElement(".ProseMirror");
      await editor.click();
      await editor.sendKeys("Spring plans");
      await waitForText(app, "Spring plans");

      await openSettings(app);
      await clickButton(app, "Modify Master Password");
      await fill(app, "Current Password", PASSWORD);
      await fill(app, "New Password", newPassword);
      await fill(app, "Confirm New Password", newPassword.trim());
      await clickButton(app, "Update Password");
      await waitForText(app, "New passwords do not match.");

      await fill(app, "Confirm New Password", newPassword);
      await settledScreenshot(app, "settings-password-dialog");
      await clickButton(app, "Update Password");
      await waitForText(app, "Password successfully updated.");
      await waitForNoText(app, "Change Master Password");
      assert.deepEqual(
        JSON.parse(await app.invoke("load_vault", { filename: vault, password: newPassword })).map((note) => note.title),
        ["Spring plans"],
      );
    } finally {
      await app.close();
    }
  }

  const app = await startApp({ dirs });
  t.after(() => app.close());
  await waitForUnlockScreen(app, { create: false });
  await unlock(app, PASSWORD);
  await waitForText(app, "Invalid password or corrupted space.");
  await unlock(app, newPassword);
  await waitForText(app, "Spring plans");
  assert.ok(!(await hasField(app, "Space password...")));
});

test("switch to Chinese in settings and see the settings, the other screens and the window title change", async (t) => {
  const dirs = makeHome("settings-language");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await waitFor(async () => (await app.windowTitle()) === "Tolvenar", { what: "the English title" });

  await openSettings(app);
  await waitForText(app, "Version 1.0.4 (Crypto Engine: v1)");
  await settledScreenshot(app, "settings-modal");

  await choose(app, "zh");
  await waitForText(app, "当前空间路径");
  await waitFor(async () => (await app.windowTitle()) === "托文纳", { what: "the Chinese title" });
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-lang')"), "zh");
  const text = await pageText(app);
  for (const shown of ["设置", "修改空间密码", "自动锁定空间", "版本 1.0.4 (加密引擎: v1)", "锁定", "新建手记"]) {
    assert.ok(text.includes(shown), `${shown} in ${text}`);
  }
  await settledScreenshot(app, "settings-modal-zh");

  await clickButton(app, "修改空间密码");
  await waitFor(() => hasField(app, "当前密码"), { what: "the Chinese password dialog" });
  await settledScreenshot(app, "settings-password-dialog-zh");

  // One Escape closes the password dialog, the next the settings.
  await app.key("Escape");
  await waitFor(async () => !(await hasField(app, "当前密码")), { what: "the password dialog to close" });
  await waitForText(app, "当前空间路径");
  await app.key("Escape");
  await waitForNoText(app, "当前空间路径");

  await clickButton(app, "锁定");
  await waitForUnlockScreen(app, { create: false });
  await unlock(app, PASSWORD, { placeholder: "输入空间密码...", button: "解锁" });
  await waitForText(app, "新建手记");
});

test("change the space path through the open dialog", async (t) => {
  const dirs = makeHome("settings-path");
  const other = path.join(dirs.home, "Elsewhere space.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.invoke("save_vault", {
    filename: other,
    password: "other password",
    content: JSON.stringify([{ id: "1700000000000", title: "Elsewhere", content: "<p>Elsewhere</p>" }]),
  });
  await createSpace(app, PASSWORD);

  await openSettings(app);
  await clickButton(app, "Change");
  await answerFileDialog(app, "Open", other);

  await waitForUnlockScreen(app, { create: false });
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-vault-path')"), other);
  await unlock(app, "other password");
  await waitForText(app, "Elsewhere");
  await openSettings(app);
  assert.equal(await app.evaluate("return document.querySelector('[role=dialog] input[readonly]').value"), other);

  // The stored path is the space of the next page load.
  await app.evaluate("location.reload()");
  await app.waitForOutput(CHOSEN + other);
  await waitForUnlockScreen(app, { create: false });
});
