// Export in the real window: the whole space goes into a shared file under a
// temporary password, chosen through the native save dialog answered with
// real key presses, and the file opens with the engine's own command tool.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { launch, makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { answerFileDialog, clickButton, fill, settledScreenshot, waitForNoText, waitForText } from "./lib/interface.mjs";
import { commandTool, createSpace, loadVaultWithTool, nativeDialog, typeInEditor, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "space password";
// Blanks around it on purpose: the password is used exactly as typed.
const SHARE_PASSWORD = "  share 42  ";
const NOTE_KEY = "note key";
const TYPED = " plus a late edit";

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

test("the whole space exported under a temporary password opens with that password, every note in order", async (t) => {
  assert.ok(fs.existsSync(commandTool), `no ${commandTool}: build everything first (bash scripts/build.sh)`);
  const dirs = makeHome("interface-export");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const shared = path.join(dirs.home, "shared", "Shared.hvault");
  fs.mkdirSync(path.dirname(shared));

  const sealed = await app.invoke("encrypt_secret", { plaintext: "the hidden part", key: NOTE_KEY });
  const keyHash = createHash("sha256").update(NOTE_KEY).digest("hex");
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
  await unlockSpace(app, PASSWORD);
  await waitForText(app, "Keys");

  // An edit typed just before goes into the export.
  await typeInEditor(app, TYPED);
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
  await assert.rejects(loadVaultWithTool(shared, SHARE_PASSWORD.trim()), /failed \(1\)/);
  const exported = await loadVaultWithTool(shared, SHARE_PASSWORD);

  assert.deepEqual(
    exported.map((note) => note.id),
    notes.map((note) => note.id),
  );
  assert.equal(exported[0].pinned, true);
  assert.ok(exported[0].content.includes(TYPED.trim()), exported[0].content);
  assert.deepEqual(exported.slice(1), notes.slice(1));
  // The sealed passage stays sealed under its note's key.
  const secret = /data-secret="([^"]+)"/.exec(exported[1].content)[1];
  assert.equal(await app.invoke("decrypt_secret", { ciphertext: secret, key: NOTE_KEY }), "the hidden part");

  await app.evaluate("localStorage.setItem('tolvenar-lang', 'zh'); location.reload();");
  await unlockSpace(app, PASSWORD);
  await clickButton(app, "导出分享");
  await waitForText(app, "导出数据");
  await clickButton(app, "整个空间");
  await fill(app, "设置临时分享密码...", SHARE_PASSWORD);
  await settledScreenshot(app, "interface-export-dialog-zh");
});

test("an export named without the extension gets it, is never written over a file without the question, and opens again", async (t) => {
  const dirs = makeHome("interface-export-name");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const folder = path.join(dirs.home, "shared");
  fs.mkdirSync(folder);
  const typed = path.join(folder, "work-note");
  const written = `${typed}.hvault`;
  // A file under the name typed is not what gets written: it stays as it is, unasked about.
  fs.writeFileSync(typed, "someone's plain file");

  await createSpace(app, PASSWORD);
  await typeInEditor(app, "Shared words");
  const exportOnce = async (sharePassword) => {
    await clickButton(app, "Export & Share");
    await waitForText(app, "Export Data");
    await fill(app, "Temp share password...", sharePassword);
    await clickExactButton(app, "Export");
    await answerFileDialog(app, "Save", typed);
  };

  await exportOnce("share one");
  await waitForText(app, "Export logic succeeded.");
  await waitForNoText(app, "Export Data");
  assert.equal(fs.readFileSync(typed, "utf8"), "someone's plain file");
  assert.match(JSON.stringify(await loadVaultWithTool(written, "share one")), /Shared words/);
  const first = fs.readFileSync(written);

  // The same name again: the file with the extension is there, so the
  // question comes, about that file. Its default keeps the file and goes
  // back to the chooser; cancelling that writes nothing.
  await exportOnce("share two");
  const question = await nativeDialog(app, "work-note.hvault");
  await app.screenshotScreen("interface-export-replace-question");
  await app.key("Return", question);
  const chooser = await app.findWindow("Save");
  await app.key("Escape", chooser);
  await waitForNoText(app, "Export Data");
  assert.deepEqual(fs.readFileSync(written), first);

  // Replace writes it.
  await exportOnce("share two");
  await app.key("alt+r", await nativeDialog(app, "work-note.hvault"));
  await waitForText(app, "Export logic succeeded.");
  await waitForNoText(app, "Export Data");
  await assert.rejects(loadVaultWithTool(written, "share one"), /failed \(1\)/);
  assert.match(JSON.stringify(await loadVaultWithTool(written, "share two")), /Shared words/);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["work-note", "work-note.hvault"]);

  // Opened again, as from the file manager: handed to the running application, it becomes the space.
  await app.key("ctrl+s");
  await waitFor(async () => JSON.stringify(await loadVaultWithTool(path.join(dirs.documents, "Tolvenar.hvault"), PASSWORD)).includes("Shared words"), {
    what: "the space saved",
  });
  const opened = await launch([written], { dirs });
  assert.equal(opened.status, 0, opened.stderr);
  const switchQuestion = await nativeDialog(app, "Tolvenar - Switch Space", 30000).catch(async (error) => {
    await app.screenshotScreen("interface-export-no-switch");
    throw new Error(`${error.message}\n${app.output()}`);
  });
  await app.key("Return", switchQuestion);
  await unlockSpace(app, "share two");
  await waitForText(app, "Shared words");
});
