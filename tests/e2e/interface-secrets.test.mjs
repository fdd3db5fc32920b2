// Sealed passages in the real window: a passage is sealed under a new key,
// saved, and after lock and unlock revealed with that key; a wrong key is
// refused; a second passage of the note then opens without typing. The file
// on disk is read back through the engine: it holds the sealed text and the
// key's hash, never the secret or the key. A passage cut into another note
// opens there with the key it was sealed under, and that note keeps its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { binary, makeHome, run, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, fill, settledScreenshot, waitForNoText, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";
import { loadVaultWithTool, middleOf, openNote, pointerClick, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "correct horse 42";
const KEY = "tide 7";
const SECRET = "pier 4 at dawn";
const tool = path.join(path.dirname(binary), "tolvenar-cmd");

/** One command through the engine's command-line driver; answers the parsed answer. */
async function engine(name, args) {
  const result = await run(tool, [name, JSON.stringify(args)]);
  assert.equal(result.status, 0, `${name} failed: ${result.stdout}${result.stderr}`);
  return JSON.parse(result.stdout);
}

/** Selects the first occurrence of `text` in the editor, as a drag of the mouse would. */
async function selectInEditor(app, text) {
  const found = await app.evaluate(
    `const root = document.querySelector(".ProseMirror");
     root.focus();
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const at = node.data.indexOf(arguments[0]);
       if (at < 0) continue;
       const range = document.createRange();
       range.setStart(node, at);
       range.setEnd(node, at + arguments[0].length);
       getSelection().removeAllRanges();
       getSelection().addRange(range);
       return true;
     }
     return false;`,
    [text],
  );
  assert.ok(found, `the text ${text} in the editor`);
}

/** The open dialog's Save button. */
async function saveInDialog(app) {
  for (const candidate of await app.session.findElements('[role="dialog"] button')) {
    if ((await candidate.text()) === "Save") return candidate;
  }
  throw new Error("no Save button in the dialog");
}

/** Clicks the button with that text inside the open dialog. */
async function clickInDialog(app, label) {
  const button = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements('[role="dialog"] button')) {
        if ((await candidate.text()).includes(label)) return candidate;
      }
      return null;
    },
    { what: `the dialog's button ${label}` },
  );
  await button.click();
}

async function sealSelection(app, text) {
  await selectInEditor(app, text);
  const item = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements('[data-testid="selection-menu"] button')) {
        if ((await candidate.text()).includes("Hushlet")) return candidate;
      }
      return null;
    },
    { what: "the menu's Seal item" },
  );
  await item.click();
  await waitForText(app, "Seal Hushlet");
}

const sealedPassages = (app) =>
  app.evaluate('return [...document.querySelectorAll(".ProseMirror span.hushlet-mark")].map((span) => span.textContent)');

const revealedText = (app) =>
  app.evaluate('return document.querySelector("[data-testid=revealed-secret]")?.textContent ?? null');

test("a passage sealed under a new key is saved sealed and revealed with that key after an unlock", async (t) => {
  const dirs = makeHome("interface-secrets");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");

  await waitForUnlockScreen(app, { create: true });
  await fill(app, "Space password...", PASSWORD);
  await fill(app, "Confirm password...", PASSWORD);
  await clickButton(app, "Create Space");
  await waitForText(app, "Untitled Note");

  const editor = await waitFor(async () => (await app.session.findElements(".ProseMirror"))[0], { what: "the editor" });
  await editor.click();
  await editor.sendKeys("Meet at the harbour, bring the map");

  // The first seal in the note sets its key; the secret is what the text area holds.
  await sealSelection(app, "harbour");
  await fill(app, "Hushlet Key (immutable)", KEY);
  await fill(app, "Confirm Hushlet Key", KEY);
  // Left as the selected text, the secret would stay readable as its own cover.
  await waitForText(app, "The hushlet must differ from the plaintext");
  assert.equal(await saveInDialog(app).then((button) => button.property("disabled")), true);
  await fill(app, "Enter hushlet...", SECRET);
  await waitForNoText(app, "The hushlet must differ from the plaintext");
  await settledScreenshot(app, "secrets-seal-dialog");
  await clickInDialog(app, "Save");
  await waitForNoText(app, "Seal Hushlet");
  assert.deepEqual(await sealedPassages(app), ["harbour"]);

  // The key is remembered: the second seal asks for none.
  await sealSelection(app, "map");
  assert.equal((await app.session.findElements('[role="dialog"] input')).length, 0);
  await fill(app, "Enter hushlet...", "the old map");
  await clickInDialog(app, "Save");
  await waitForNoText(app, "Seal Hushlet");
  assert.deepEqual(await sealedPassages(app), ["harbour", "map"]);
  await settledScreenshot(app, "secrets-sealed-passages");

  await clickButton(app, "Save");
  await waitForText(app, "Saved ✓");
  await clickButton(app, "Lock");
  await waitForUnlockScreen(app, { create: false });
  await fill(app, "Space password...", PASSWORD);
  await clickButton(app, "Unlock");
  await waitFor(async () => (await sealedPassages(app)).length === 2, { what: "the sealed passages after the unlock" });

  const [first, second] = await app.session.findElements(".ProseMirror span.hushlet-mark");
  await first.click();
  await waitForText(app, "Reveal Hushlet");
  await fill(app, "Hushlet Key...", "tide 8");
  await clickInDialog(app, "Reveal");
  await waitForText(app, "Incorrect Key.");
  await fill(app, "Hushlet Key...", KEY);
  await clickInDialog(app, "Reveal");
  await waitFor(async () => (await revealedText(app)) === SECRET, { what: "the revealed secret" });
  await settledScreenshot(app, "secrets-revealed");
  await clickInDialog(app, "Close");
  await waitForNoText(app, "Reveal Hushlet");

  // The key revealed once opens the note's other passage without typing; Escape closes it.
  await second.click();
  await waitFor(async () => (await revealedText(app)) === "the old map", { what: "the second passage, opened at once" });
  await app.key("Escape");
  await waitForNoText(app, "Reveal Hushlet");
  assert.equal(await revealedText(app), null);

  // What the file holds, read through the engine.
  const notes = JSON.parse(await engine("load_vault", { filename: vault, password: PASSWORD }));
  assert.equal(notes.length, 1);
  const [note] = notes;
  assert.equal(note.hushletKeyHash, createHash("sha256").update(KEY, "utf8").digest("hex"));
  const sealed = [...note.content.matchAll(/<span data-cover="([^"]*)" data-secret="([^"]*)" class="hushlet-mark"/g)];
  assert.deepEqual(
    sealed.map((match) => match[1]),
    ["harbour", "map"],
  );
  for (const text of [note.content, JSON.stringify(notes), fs.readFileSync(vault, "latin1")]) {
    assert.ok(!text.includes(SECRET), "the secret is nowhere in the clear");
    assert.ok(!text.includes(KEY), "the key is nowhere in the clear");
  }
  assert.equal(await engine("decrypt_secret", { ciphertext: sealed[0][2], key: KEY }), SECRET);
  assert.equal(await engine("decrypt_secret", { ciphertext: sealed[1][2], key: KEY }), "the old map");

  // Nor did the secret or the key reach the diagnostic output or local storage.
  const storage = await app.evaluate("return JSON.stringify({ ...localStorage })");
  for (const text of [app.output(), storage]) {
    assert.ok(!text.includes(SECRET) && !text.includes(KEY));
  }
});

test("a sealed passage cut from one note and pasted into another opens there with its own key; that note keeps its key", async (t) => {
  const dirs = makeHome("interface-moved-secret");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const hashOf = (key) => createHash("sha256").update(key, "utf8").digest("hex");
  const movedSecret = await engine("encrypt_secret", { plaintext: "the only copy", key: "alpha key" });
  const ownSecret = await engine("encrypt_secret", { plaintext: "note B's own", key: "beta key" });
  const span = (cover, secret) => `<span class="hushlet-mark" data-cover="${cover}" data-secret="${secret}">${cover}</span>`;
  const notes = [
    { id: "1700000000001", title: "Note A", content: `<p>Note A</p><p>${span("moved", movedSecret)}</p>`, hushletKeyHash: hashOf("alpha key") },
    { id: "1700000000002", title: "Note B", content: `<p>Note B ${span("own", ownSecret)}</p>`, hushletKeyHash: hashOf("beta key") },
  ];
  await app.invoke("save_vault", { filename: vault, password: PASSWORD, content: JSON.stringify(notes) });
  await app.evaluate("location.reload()");
  await unlockSpace(app, PASSWORD);

  const clickPassage = async (cover) => {
    await pointerClick(app, await middleOf(app, `.ProseMirror span.hushlet-mark[data-cover="${cover}"]`));
    await waitForText(app, "Reveal Hushlet");
  };
  const typeKey = async (key) => {
    await pointerClick(app, await middleOf(app, 'input[placeholder="Hushlet Key..."]'));
    await app.key("ctrl+a");
    await app.type(key);
    await app.key("Return");
  };

  // Note B's own key, remembered by revealing its own passage.
  await openNote(app, "Note B");
  await waitFor(async () => (await sealedPassages(app)).includes("own"), { what: "note B's passage" });
  await clickPassage("own");
  await typeKey("beta key");
  await waitFor(async () => (await revealedText(app)) === "note B's own", { what: "note B's own secret" });
  await app.key("Escape");
  await waitForNoText(app, "Reveal Hushlet");

  // Cut with real keys from note A, pasted into note B.
  await openNote(app, "Note A");
  await waitFor(async () => (await sealedPassages(app)).includes("moved"), { what: "note A's passage" });
  await pointerClick(app, await middleOf(app, ".ProseMirror p"));
  await app.key(["ctrl+End", "shift+Home", "ctrl+x"]);
  await waitFor(async () => (await sealedPassages(app)).length === 0, { what: "the passage cut from note A" });
  await openNote(app, "Note B");
  await waitFor(async () => (await sealedPassages(app)).includes("own"), { what: "note B again" });
  await pointerClick(app, await middleOf(app, ".ProseMirror p"));
  await app.key(["ctrl+End", "Return", "ctrl+v"]);
  await waitFor(async () => (await sealedPassages(app)).join() === "own,moved", { what: "the passage pasted into note B" });

  // Note B's key does not open it, and is not forgotten for that; a wrong key is refused.
  await clickPassage("moved");
  await typeKey("guess");
  await waitForText(app, "Incorrect Key.");
  await typeKey("alpha key");
  await waitFor(async () => (await revealedText(app)) === "the only copy", { what: "the moved secret" });
  await settledScreenshot(app, "secrets-moved-revealed");
  await app.key("Escape");
  await waitForNoText(app, "Reveal Hushlet");
  await clickPassage("own");
  await waitFor(async () => (await revealedText(app)) === "note B's own", { what: "note B's passage, opened at once" });
  await app.key("Escape");
  await waitForNoText(app, "Reveal Hushlet");

  await app.key("ctrl+s");
  await waitFor(
    async () => {
      const saved = await loadVaultWithTool(vault, PASSWORD);
      return saved[1].content.includes(movedSecret) && !saved[0].content.includes(movedSecret);
    },
    { what: "the save holding the moved passage in note B alone" },
  );
  const [savedA, savedB] = await loadVaultWithTool(vault, PASSWORD);
  assert.equal(savedA.hushletKeyHash, hashOf("alpha key"));
  assert.equal(savedB.hushletKeyHash, hashOf("beta key"));
});
