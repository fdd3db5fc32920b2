// GTK hands what a program holds on the clipboard to the desktop's clipboard
// manager when the program ends, and the manager keeps it after the program
// has gone. A secret copied from the reveal dialog must not be among it,
// however the program ends with the dialog still open: Ctrl+Q, Quit in the
// menu, the window manager's close, a SIGTERM. Anything else copied is handed
// over as before. The manager here is a minimal one (lib/clipboard-keeper.c)
// that records only what an ending program hands it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { clipboardText } from "./lib/clipboard.mjs";
import { artifacts, makeHome, root, run, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { waitForText } from "./lib/interface.mjs";
import { EDITOR, commandTool, middleOf, pointerClick, textMiddle, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "kept 9";
const KEY = "tide 7";
const SECRET = "zebra8812";
const REVEALED = '[data-testid="revealed-secret"]';

let keeper;
let keptFile;
const kept = () => (fs.existsSync(keptFile) ? fs.readFileSync(keptFile, "utf8").split("\0").slice(0, -1) : []);

before(async () => {
  const program = path.join(artifacts, "clipboard-keeper");
  const built = await run("cc", ["-O1", "-o", program, path.join(root, "tests/e2e/lib/clipboard-keeper.c"), "-lX11"]);
  assert.equal(built.status, 0, built.stderr);
  keptFile = path.join(artifacts, "clipboard-kept.bin");
  fs.rmSync(keptFile, { force: true });
  keeper = spawn(program, [keptFile], { stdio: ["ignore", "pipe", "inherit"] });
  let said = "";
  keeper.stdout.on("data", (chunk) => (said += chunk));
  await waitFor(() => said.includes("ready"), { what: "the clipboard manager" });
});

after(() => keeper?.kill());

/** A space of one note whose word "harbour" is sealed; written by the command tool. */
async function spaceWithSecret(dirs) {
  const tool = async (name, args) => {
    const result = await run(commandTool, [name, JSON.stringify(args)]);
    assert.equal(result.status, 0, result.stdout + result.stderr);
    return JSON.parse(result.stdout);
  };
  const sealed = await tool("encrypt_secret", { plaintext: SECRET, key: KEY });
  const note = {
    id: "1700000000000",
    title: "Meet at the harbour",
    content: `<p>Meet at the <span class="hushlet-mark" data-cover="harbour" data-secret="${sealed}">harbour</span></p>`,
    hushletKeyHash: createHash("sha256").update(KEY).digest("hex"),
  };
  const filename = path.join(dirs.documents, "Tolvenar.hvault");
  await tool("save_vault", { filename, password: PASSWORD, content: JSON.stringify([note]) });
}

/** Unlocked, the secret revealed with the key typed, selected with the real pointer and copied with Ctrl+C. */
async function copyRevealedSecret(app) {
  await unlockSpace(app, PASSWORD);
  await sleep(600); // not a double click with the unlock's
  await pointerClick(app, await middleOf(app, `${EDITOR} span.hushlet-mark`));
  await waitForText(app, "Reveal Hushlet");
  await app.type(KEY);
  await app.key("Return");
  await waitFor(async () => (await app.evaluate(`return document.querySelector('${REVEALED}')?.textContent`)) === SECRET, {
    what: "the revealed secret",
  });
  // A double click on the word, as a person selects it.
  const word = await app.evaluate(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: box.x + 12, y: box.y + Math.min(16, box.height / 2) };`,
    [REVEALED],
  );
  await pointerClick(app, word, { count: 2 });
  await waitFor(async () => (await app.evaluate("return getSelection().toString()")) === SECRET, { what: "the secret selected" });
  await app.key("ctrl+c");
  await waitFor(async () => (await clipboardText()) === SECRET, { what: "the secret on the clipboard" });
}

/** Quit in the product's menu, walked to with real keys. */
async function quitFromMenu(app) {
  for (const key of ["F10", "Down", "Down", "Return"]) {
    await app.key(key);
    await sleep(120);
  }
}

test("text copied in the window is handed to the clipboard manager at exit", async (t) => {
  const dirs = makeHome("clipboard-manager-plain");
  await spaceWithSecret(dirs);
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await unlockSpace(app, PASSWORD);
  // The note's first word, selected with the real pointer.
  await pointerClick(app, await textMiddle(app, "Meet"), { count: 2 });
  await app.key("ctrl+c");
  await waitFor(async () => (await clipboardText()) === "Meet", { what: "the word on the clipboard" });
  await app.key("ctrl+q");
  await app.waitForEnd(20000);
  assert.deepEqual(kept(), ["Meet"]);
});

test("a secret copied from the reveal dialog is taken off the clipboard by every way of ending", async (t) => {
  const dirs = makeHome("clipboard-manager-secret");
  await spaceWithSecret(dirs);
  const ways = [
    ["Ctrl+Q", (app) => app.key("ctrl+q")],
    ["Quit in the menu", quitFromMenu],
    ["the window manager's close", (app) => app.key("alt+F4")],
    ["SIGTERM", (app) => process.kill(app.pid, "SIGTERM")],
  ];
  for (const [name, end] of ways) {
    const before = kept().length;
    const app = await startApp({ dirs });
    t.after(() => app.close());
    await copyRevealedSecret(app);
    await end(app);
    await app.waitForEnd(20000);
    assert.equal(app.errors().includes("Ending without saving"), false, app.errors());
    assert.ok(!kept().slice(before).some((text) => text.includes(SECRET)), `${name}: the manager got ${kept().slice(before)}`);
  }
});
