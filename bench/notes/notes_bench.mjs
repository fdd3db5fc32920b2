// Notes in the real web view of the built application: a keystroke in a
// 2 MB note, switching between two such notes, unlocking a 10 MB space and
// saving it with Ctrl+S, each beside the parts it is made of, measured in the
// same run. Times inside the page come from performance.now(). Prints figures
// and whether each target holds; fails only when something cannot be measured.
//   bash bench/notes/run.sh [ROUNDS] [TEXT_SHARE]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { binary, makeHome, run, startApp, waitFor, sleep } from "../../tests/e2e/lib/harness.mjs";
import { openNote, unlockSpace, waitForEditor, EDITOR } from "../../tests/e2e/lib/notes.mjs";

const rounds = Number(process.argv[2] ?? 7);
// The share of a note's 2 MB that is text (the rest is four images).
const textShare = Number(process.argv[3] ?? 0.25);
const PASSWORD = "bench password";
const NOTE_COUNT = 5;
const NOTE_BYTES = 2 * 1024 * 1024;
const IMAGES_PER_NOTE = 4;
const IMAGE_BYTES = Math.round((NOTE_BYTES * (1 - textShare)) / IMAGES_PER_NOTE);
// Only the first block is read while waiting, so the wait itself stays cheap.
const FIRST_BLOCK = `${EDITOR} > :first-child`;
const SAVE_BUTTON = "main div.absolute > button:nth-child(2)";
const partsTool = path.join(path.dirname(binary), "bench-space-parts");

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

/** A noisy PNG (it barely compresses) of about `bytes` bytes, as a data URL. */
async function pictureDataUrl(dir, bytes) {
  // Base64 makes four characters of three bytes.
  const side = Math.round(Math.sqrt((bytes * 3) / 4 / 3));
  const file = path.join(dir, "noise.png");
  const made = await run("convert", ["-size", `${side}x${side}`, "xc:", "+noise", "Random", "-depth", "8", file]);
  if (made.status !== 0) throw new Error(`convert: ${made.stderr}`);
  return `data:image/png;base64,${fs.readFileSync(file).toString("base64")}`;
}

/** A note of about NOTE_BYTES of HTML: paragraphs of text with images among them. */
function bigNote(index, picture) {
  const blocks = [`<p>Note ${index}</p>`];
  let size = blocks[0].length;
  const textBudget = NOTE_BYTES - IMAGES_PER_NOTE * picture.length;
  const imageEvery = Math.max(1, Math.floor(textBudget / 200 / IMAGES_PER_NOTE));
  let images = 0;
  for (let paragraph = 1; size < NOTE_BYTES; paragraph += 1) {
    const block =
      images < IMAGES_PER_NOTE && paragraph % imageEvery === 0
        ? `<p><img src="${picture}"></p>`
        : `<p>Paragraph ${paragraph} of note ${index}: <strong>some bold words</strong> and plain text that runs on for a line or two, <em>with italics</em>.</p>`;
    if (block.includes("<img")) images += 1;
    blocks.push(block);
    size += block.length;
  }
  return { id: String(1700000000000 + index), title: `Note ${index}`, content: blocks.join("") };
}

/** In the page: the time from the next matching event to a condition, then to the frame after it. */
const ARM_TIMER = `
  const [eventName, selectorText, expected, key] = arguments;
  window.__bench = { start: null, done: null, painted: null };
  const onEvent = (event) => {
    if (window.__bench.start !== null) return;
    if (key === "ctrl+s" && !(event.ctrlKey && event.key.toLowerCase() === "s")) return;
    if (key && key !== "ctrl+s" && event.key !== key) return;
    window.__bench.start = performance.now();
    const check = () => {
      const element = document.querySelector(selectorText);
      if (element && element.textContent.includes(expected)) {
        window.__bench.done = performance.now();
        requestAnimationFrame(() => setTimeout(() => (window.__bench.painted = performance.now()), 0));
        observer.disconnect();
        return true;
      }
      return false;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    setTimeout(check, 0);
    window.removeEventListener(eventName, onEvent, true);
  };
  window.addEventListener(eventName, onEvent, true);`;

async function timed(app, eventName, selector, expected, act, key = null) {
  await app.evaluate(ARM_TIMER, [eventName, selector, expected, key]);
  await act();
  const result = await waitFor(
    () => app.evaluate("return window.__bench.painted !== null ? window.__bench : null"),
    { timeoutMs: 30000, what: `${eventName} to ${expected}` },
  );
  return { work: result.done - result.start, painted: result.painted - result.start };
}

/**
 * The bridge in the page: a space-sized request that the bridge refuses at
 * once (no command has its name), and the whole load_vault call whose answer
 * is the space, as the unlock makes it.
 */
async function bridgeTimes(app, bytes, rounds, filename) {
  return app.evaluateAsync(
    `const [bytes, rounds, filename, password] = arguments;
     const big = "n".repeat(bytes);
     const call = (cmd, args) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args }));
     const request = [], load = [];
     for (let round = 0; round < rounds; round += 1) {
       let start = performance.now();
       await call("bench_no_such_command", { content: big }).catch(() => null);
       request.push(performance.now() - start);
       start = performance.now();
       JSON.parse(await call("load_vault", { filename, password }));
       load.push(performance.now() - start);
     }
     const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
     return { request: median(request), load: median(load) };`,
    [bytes, rounds, filename, PASSWORD],
  );
}

const dirs = makeHome("bench-notes");
const vault = path.join(dirs.documents, "Tolvenar.hvault");
const picture = await pictureDataUrl(dirs.home, IMAGE_BYTES);
const notes = Array.from({ length: NOTE_COUNT }, (_, index) => bigNote(index + 1, picture));
notes.push({ id: "1800000000000", title: "Small note", content: "<p>Small note</p>" });
const content = JSON.stringify(notes);
const spaceBytes = Buffer.byteLength(content);

const parts = JSON.parse(execFileSync(partsTool, [String(spaceBytes), dirs.home, String(rounds)], { encoding: "utf8" }));

const app = await startApp({ dirs });
const results = {};
try {
  await app.invoke("save_vault", { filename: vault, password: PASSWORD, content });
  await app.evaluate("setTimeout(() => location.reload(), 0)");
  await sleep(500);
  await waitFor(() => app.evaluate("return document.readyState === 'complete'"), { what: "the reload" });

  // Unlock: from the press of Enter in the password field to the first note painted.
  const unlocks = [];
  for (let round = 0; round < rounds; round += 1) {
    const field = await waitFor(async () => (await app.session.findElements('input[type="password"]'))[0], {
      what: "the password field",
    });
    await field.clear();
    await field.sendKeys(PASSWORD);
    unlocks.push(await timed(app, "keydown", FIRST_BLOCK, "Note 1", () => field.sendKeys("\uE007"), "Enter"));
    await waitForEditor(app);
    if (round < rounds - 1) {
      await (await app.session.findElement("aside > div:last-child button:last-child")).click();
    }
  }
  const bridge = await bridgeTimes(app, spaceBytes, rounds, vault);
  // The load call less what the engine does for it leaves the answer's way through the bridge.
  const bareAnswer = Math.max(0, bridge.load - parts.read_ms - parts.derive_ms - parts.open_ms);
  const unlockParts = parts.derive_ms + parts.open_ms + bareAnswer;
  results.unlock = {
    median: median(unlocks.map((u) => u.painted)),
    work: median(unlocks.map((u) => u.work)),
    derive: parts.derive_ms,
    open: parts.open_ms,
    bareAnswer,
    load: bridge.load,
    read: parts.read_ms,
    budget: 1.5 * unlockParts,
  };

  // Keystrokes at the end of a 2 MB note: key event to the end of the change handling.
  await openNote(app, "Note 1");
  await app.evaluate(`
    const editor = document.querySelector(${JSON.stringify(EDITOR)}).editor;
    window.__keys = [];
    let start = null;
    window.addEventListener("keydown", () => (start = performance.now()), true);
    editor.on("update", () => {
      if (start === null) return;
      window.__keys.push(performance.now() - start);
      start = null;
    });`);
  const editorElement = await app.session.findElement(EDITOR);
  for (let burst = 0; burst < 6; burst += 1) {
    await editorElement.sendKeys(" the quick brown fox jumps over the lazy dog".repeat(2));
    await sleep(700);
  }
  const keys = await app.evaluate("return window.__keys");
  const serialise = await app.evaluate(`
    const editor = document.querySelector(${JSON.stringify(EDITOR)}).editor;
    const times = [];
    for (let round = 0; round < 5; round += 1) {
      const start = performance.now();
      editor.getHTML();
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[2];`);
  results.keystroke = { count: keys.length, median: median(keys), p95: percentile(keys, 95), max: Math.max(...keys), serialise };

  // Switching: a 2 MB note after the small one (a load), and after another 2 MB note.
  const loads = [];
  const switches = [];
  const row = async (title) =>
    app.session.findElement(
      `nav [data-note-id="${notes.find((note) => note.title === title).id}"] > button:first-child`,
    );
  for (let round = 0; round < rounds; round += 1) {
    await (await row("Small note")).click();
    await waitFor(async () => (await app.evaluate(`return document.querySelector("${EDITOR}").textContent`)) === "Small note");
    loads.push(await timed(app, "click", FIRST_BLOCK, "Note 2", async () => (await row("Note 2")).click()));
    switches.push(await timed(app, "click", FIRST_BLOCK, "Note 3", async () => (await row("Note 3")).click()));
  }
  results.switching = {
    load: median(loads.map((entry) => entry.painted)),
    loadWork: median(loads.map((entry) => entry.work)),
    switch: median(switches.map((entry) => entry.painted)),
    switchWork: median(switches.map((entry) => entry.work)),
  };

  // Ctrl+S: from the key press to the saved mark.
  const saves = [];
  for (let round = 0; round < rounds; round += 1) {
    await waitFor(async () => !(await app.evaluate("return document.body.innerText.includes('Saved ✓')")), {
      what: "the saved mark to go",
    });
    saves.push(
      await timed(app, "keydown", SAVE_BUTTON, "Saved ✓", () => editorElement.sendKeys("\uE009s\uE000"), "ctrl+s"),
    );
  }
  const saveParts = parts.derive_ms + parts.seal_ms + bridge.request + parts.write_ms;
  results.save = {
    median: median(saves.map((entry) => entry.painted)),
    work: median(saves.map((entry) => entry.work)),
    derive: parts.derive_ms,
    seal: parts.seal_ms,
    request: bridge.request,
    write: parts.write_ms,
    budget: 1.5 * saveParts,
  };
} finally {
  await app.close();
}

const verdict = (holds) => (holds ? "holds" : "MISSED");
const { unlock, keystroke, switching, save } = results;
const paragraphs = (notes[0].content.match(/<p>/g) ?? []).length;
// Figures move with the machine's load; say what it was.
console.log(`load average ${os.loadavg().map((value) => value.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
console.log(
  `space: ${NOTE_COUNT} notes of ${(NOTE_BYTES / 1048576).toFixed(0)} MB (${Math.round(textShare * 100)} % text in ${paragraphs} paragraphs, ` +
    `${IMAGES_PER_NOTE} images of ${(picture.length / 1024).toFixed(0)} KB) and one small note, ${(spaceBytes / 1048576).toFixed(1)} MB; ${rounds} rounds, medians`,
);
console.log(
  `keystroke in a 2 MB note (${keystroke.count} keys): median ${ms(keystroke.median)}, p95 ${ms(keystroke.p95)}, max ${ms(keystroke.max)}` +
    ` [target 8 / 16 ms: ${verdict(keystroke.median < 8 && keystroke.p95 < 16)}]; one report's HTML ${ms(keystroke.serialise)}, once per pause`,
);
console.log(
  `switch 2 MB -> 2 MB: ${ms(switching.switch)} to the painted frame (${ms(switching.switchWork)} until shown); ` +
    `load small -> 2 MB: ${ms(switching.load)} (${ms(switching.loadWork)}) [no more than the load: ${verdict(switching.switch <= switching.load * 1.1)}]`,
);
console.log(
  `unlock to the first note painted: ${ms(unlock.median)} (${ms(unlock.work)} until shown); parts: derivation ${ms(unlock.derive)}, ` +
    `AES-GCM open ${ms(unlock.open)}, bare answer of the space ${ms(unlock.bareAnswer)} (the load_vault call ${ms(unlock.load)} less file read ${ms(unlock.read)}, derivation and open); ` +
    `budget 1.5 x parts = ${ms(unlock.budget)} [${verdict(unlock.median <= unlock.budget)}]`,
);
console.log(
  `Ctrl+S to the saved mark: ${ms(save.median)} (${ms(save.work)} until shown); parts: derivation ${ms(save.derive)}, sealing ${ms(save.seal)}, ` +
    `space-sized call ${ms(save.request)}, file write ${ms(save.write)}; budget 1.5 x parts = ${ms(save.budget)} [${verdict(save.median <= save.budget)}]`,
);
const out = path.join(path.dirname(binary), "bench-notes.json");
fs.writeFileSync(out, JSON.stringify({ spaceBytes, rounds, ...results }, null, 2));
console.log(`figures in ${out}`);
