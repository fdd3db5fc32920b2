// Export in the real window: the whole space goes into a shared file under a
// temporary password, chosen through the native save dialog answered with
// real key presses, and the file opens with the engine's own command tool.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { binary, makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import {
  answerFileDialog,
  clickButton,
  fill,
  settledScreenshot,
  waitForNoText,
  waitForText,
  waitForUnlockScreen,
} from "./lib/interface.mjs";

const PASSWORD = "space password";
// Blanks around it on purpose: the password is used exactly as typed.
const SHARE_PASSWORD = "  share 42  ";
const NOTE_KEY = "note key";
const TYPED = " plus a late edit";

const tool = path.join(path.dirname(binary), "tolvenar-cmd");

/** Runs one command through build/tolvenar-cmd: { status, answer }. */
async function command(name, args) {
  const result = await run(tool, [name, JSON.stringify(args)]);
  return { status: result.status, answer: JSON.parse(result.stdout.trim().split("\n").pop()) };
}

/** Clicks the button whose whole text is `label` ("Export", not "Export & Share"). */
async function clickExactButton(app, label) {
  const button = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements("button")) {
        if ((await candidate.text()).trim() === label) return candidate;
      }
      return null;
    },
    { what: `the button ${label}` },
  );
  await button.click();
}

async function unlock(app, placeholder, button) {
  await fill(app, placeholder, PASSWORD);
  await clickButton(app, button);
}

test("the whole space exported under a temporary password opens with that password, every note in order", async (t) => {
  assert.ok(fs.existsSync(tool), `no ${tool}: build everything first (bash scripts/build.sh)`);
  const dirs = makeHome("interface-export");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const shared = path.join(dirs.home, "shared", "Shared.hvault");
  fs.mkdirSync(path.dirname(shared));

  const sealed = await app.invoke("encrypt_secret", { plaintext: "the hidden part", key: NOTE_KEY });
  const keyHash = await app.evaluateAsync(
    "const bytes = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(arguments[0]));" +
      "return [...new Uint8Array(bytes)].map((byte) => byte.toString(16).padStart(2, '0')).join('');",
    [NOTE_KEY],
  );
  const notes = [
    { id: "1700000000001", title: "Plans", content: "<p>Plans</p>", pinned: true },
    {
      id: "1700000000002",
      title: "Keys",
      content: `<p>Keys <span class="hushlet-mark" data-cover="cover" data-secret="${sealed}">cover</span></p>`,
      hushletKeyHash: keyHash,
    },
    { id: "1700000000003", title: "Last", content: "<p>Last</p>" },
  ];
  await app.invoke("save_vault", { filename: vault, password: PASSWORD, content: JSON.stringify(notes) });
  await app.evaluate("location.reload()");
  await waitForUnlockScreen(app, { create: false });
  await unlock(app, "Space password...", "Unlock");
  await waitForText(app, "Keys");

  // An edit the editor has not reported yet still goes into the export.
  const editor = await waitFor(async () => (await app.session.findElements(".ProseMirror"))[0], { what: "the editor" });
  await editor.click();
  await app.key("ctrl+End");
  await app.type(TYPED);
  await clickButton(app, "Export & Share");
  await waitForText(app, "Export Data");
  await clickButton(app, "Entire Space");
  await fill(app, "Temp share password...", SHARE_PASSWORD);
  await settledScreenshot(app, "interface-export-dialog");
  await clickExactButton(app, "Export");
  await app.findWindow("Save");
  await app.screenshotScreen("interface-export-save-dialog");
  await answerFileDialog(app, "Save", shared);
  await waitForText(app, "Export logic succeeded.");
  await waitForNoText(app, "Export Data");

  assert.equal(fs.readFileSync(shared).subarray(0, 3).toString(), "v1:");
  const refused = await command("load_vault", { filename: shared, password: SHARE_PASSWORD.trim() });
  assert.equal(refused.status, 1, "the trimmed password does not open the file");
  const opened = await command("load_vault", { filename: shared, password: SHARE_PASSWORD });
  assert.equal(opened.status, 0, String(opened.answer));
  const exported = JSON.parse(opened.answer);

  assert.deepEqual(
    exported.map((note) => note.id),
    notes.map((note) => note.id),
  );
  assert.equal(exported[0].pinned, true);
  assert.ok(exported[0].content.includes(TYPED.trim()), exported[0].content);
  assert.deepEqual(exported.slice(1), notes.slice(1));
  // The sealed passage stays sealed under its note's key.
  const secret = /data-secret="([^"]+)"/.exec(exported[1].content)[1];
  const revealed = await command("decrypt_secret", { ciphertext: secret, key: NOTE_KEY });
  assert.deepEqual(revealed, { status: 0, answer: "the hidden part" });

  await app.evaluate("localStorage.setItem('tolvenar-lang', 'zh'); location.reload();");
  await waitForUnlockScreen(app, { create: false });
  await unlock(app, "输入空间密码...", "解锁");
  await clickButton(app, "导出分享");
  await waitForText(app, "导出数据");
  await clickButton(app, "整个空间");
  await fill(app, "设置临时分享密码...", SHARE_PASSWORD);
  await settledScreenshot(app, "interface-export-dialog-zh");
});
