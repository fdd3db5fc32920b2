// Saving a large space in the real window beside the parts a save cannot do
// without, all in the same rounds on the same space: the page making the
// space's JSON text once (a bare JSON.stringify of the notes) and handing it
// to the native side (a bare post of those bytes, taken in as bytes by the
// bare WebKitGTK window of bench/startup), then one key derivation, sealing,
// and writing the file with its fsync (bench-space-parts). Each round starts
// fresh processes: the application (and the baseline build, when
// TOLVENAR_BENCH_BASELINE names one) unlocks the space, then saves it with
// Ctrl+S twice: once right after the unlock, once more after the first has
// shown "Saved". A save is timed in the page from the key press until the
// toolbar shows that it is done, and split where the page posts its message
// and where the answer comes back. The figure that counts is the ratio of
// the first save to the sum of the parts, per round.
//   bash bench/notes/save.sh [ROUNDS] [MEGABYTES,...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { median, ms, sorted } from "../lib/figures.mjs";
import { binary, makeHome, sleep, startApp, waitFor } from "../../tests/e2e/lib/harness.mjs";
import { startAnchor } from "./anchor_host.mjs";
import { IMAGES_PER_NOTE, NOTE_BYTES, SPACE_PASSWORD, bigNote, pictureDataUrl, writeSpace } from "./spaces.mjs";

const rounds = Number(process.argv[2] ?? 5);
const sizes = (process.argv[3] ?? "100").split(",").filter(Boolean).map(Number);
const baselineBinary = process.env.TOLVENAR_BENCH_BASELINE;
const TEXT_SHARE = 0.25;
const TARGET = 1.3;
const build = path.dirname(binary);
const partsTool = path.join(build, "bench-space-parts");
const anchorWindow = path.join(build, "bench-bare-window");
const anchorScript = process.env.TOLVENAR_BENCH_ANCHOR ?? path.join(build, "bench-notes-anchor/anchor.js");

const spread = (values) => {
  const list = sorted(values);
  return `${list[0].toFixed(2)} / ${median(list).toFixed(2)} / ${list[list.length - 1].toFixed(2)}`;
};

/**
 * In the page: Ctrl+S, then the time until the save button's text changes
 * to "Saved". The page's own postMessage is watched to split the time into
 * the page's part before the call, the call, and the page's part after it.
 */
const TIME_SAVE = `
  const button = document.querySelector("button[data-unsaved]");
  if (!button) throw new Error("no save button");
  const before = button.textContent;
  const ipc = window.webkit.messageHandlers.ipc;
  const post = ipc.postMessage;
  const marks = { posted: null, answered: null };
  ipc.postMessage = function (...message) {
    if (marks.posted === null) marks.posted = performance.now();
    const reply = post.apply(this, message);
    reply.then(() => { if (marks.answered === null) marks.answered = performance.now(); }, () => {});
    return reply;
  };
  const start = performance.now();
  try {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true }));
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the save did not finish")), 240000);
      const check = () => {
        if (button.textContent === before) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve();
      };
      const observer = new MutationObserver(check);
      observer.observe(button, { subtree: true, childList: true, characterData: true });
      check();
    });
  } finally {
    ipc.postMessage = post;
  }
  const done = performance.now();
  const split = marks.posted !== null && marks.answered !== null;
  return {
    total: done - start,
    page: split ? marks.posted - start : null,
    call: split ? marks.answered - marks.posted : null,
    after: split ? done - marks.answered : null,
  };`;

/** The application in one round: unlock, then two saves. */
async function appRound(vault, env = {}) {
  const app = await startApp({ dirs: makeHome("bench-save"), args: [vault], env });
  try {
    await app.session.setTimeouts({ script: 300000 });
    const field = await waitFor(async () => (await app.session.findElements('input[type="password"]'))[0], {
      timeoutMs: 20000,
      what: "the password field",
    });
    await field.sendKeys(SPACE_PASSWORD);
    await field.sendKeys("\uE007");
    await waitFor(
      () => app.evaluate(`const editor = document.querySelector(".ProseMirror"); return !!editor && editor.textContent.includes("Note 1");`),
      { timeoutMs: 300000, intervalMs: 100, what: "the first note" },
    );
    await sleep(1000);
    const first = await app.evaluateAsync(TIME_SAVE);
    // The "Saved" mark stays for two seconds.
    await sleep(2500);
    const again = await app.evaluateAsync(TIME_SAVE);
    return { first, again };
  } finally {
    await app.close();
  }
}

/** The page's bare parts, on the bare page over the same space. */
async function anchorRound(vault, bytes) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "bench-save-anchor-"));
  const anchor = await startAnchor({ window: anchorWindow, script: anchorScript, vault, cwd: home });
  try {
    await sleep(500);
    return await anchor.evaluate(`
      const ipc = window.webkit.messageHandlers.ipc;
      const text = await ipc.postMessage({ cmd: "load", password: ${JSON.stringify(SPACE_PASSWORD)} });
      const notes = JSON.parse(text);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const start = performance.now();
      const content = JSON.stringify(notes);
      const stringified = performance.now();
      const taken = await ipc.postMessage(content);
      const posted = performance.now();
      if (content !== text || taken !== ${bytes}) throw new Error("the bare parts did not work on the space's own bytes");
      return { stringify: stringified - start, post: posted - stringified };`);
  } finally {
    await anchor.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

/** The native parts, median of three runs each. */
function nativeParts(bytes, dir) {
  const parts = JSON.parse(execFileSync(partsTool, [String(bytes), dir, "3"], { encoding: "utf8" }));
  return { derive: parts.derive_ms, seal: parts.seal_ms, write: parts.write_ms };
}

const work = makeHome("bench-save-spaces");
const picture = await pictureDataUrl(work.home, Math.round((NOTE_BYTES * (1 - TEXT_SHARE)) / IMAGES_PER_NOTE));
const loads = [];
const results = [];
for (const megabytes of sizes) {
  const notes = Array.from({ length: Math.max(1, Math.round((megabytes * 1048576) / NOTE_BYTES)) }, (_, index) =>
    bigNote(index + 1, picture),
  );
  const bytes = Buffer.byteLength(JSON.stringify(notes));
  const master = path.join(work.home, `space-${megabytes}.hvault`);
  writeSpace(master, notes);
  const perRound = [];
  for (let round = 0; round < rounds; round += 1) {
    // Every save rewrites the file: each process starts from a copy.
    const vault = path.join(work.home, `round-${megabytes}.hvault`);
    const entry = {};
    fs.copyFileSync(master, vault);
    entry.app = await appRound(vault);
    if (baselineBinary) {
      fs.copyFileSync(master, vault);
      entry.baseline = await appRound(vault, { TOLVENAR_E2E_BINARY: baselineBinary });
    }
    entry.anchor = await anchorRound(master, bytes);
    entry.native = nativeParts(bytes, work.home);
    entry.parts = entry.anchor.stringify + entry.anchor.post + entry.native.derive + entry.native.seal + entry.native.write;
    entry.load = os.loadavg()[0];
    loads.push(entry.load);
    perRound.push(entry);
    process.stderr.write(`${megabytes} MB: round ${round + 1} of ${rounds} (load ${entry.load.toFixed(1)})\n`);
  }
  results.push({ megabytes, bytes, notes: notes.length, perRound });
}

const verdict = (holds) => (holds ? "holds" : "MISSED");
console.log(
  `load average during the rounds ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)} on ${os.cpus().length} cores; ${rounds} rounds; spreads are min / median / max per round`,
);
for (const { megabytes, bytes, notes, perRound } of results) {
  const pick = (get) => median(perRound.map(get));
  console.log(`${megabytes} MB space (${bytes.toLocaleString("en")} bytes of content, ${notes} notes):`);
  console.log(`  loads per round: ${perRound.map((entry) => entry.load.toFixed(1)).join(", ")}`);
  console.log(
    `  parts: stringify ${ms(pick((e) => e.anchor.stringify))}, post ${ms(pick((e) => e.anchor.post))}, ` +
      `derivation ${ms(pick((e) => e.native.derive))}, seal ${ms(pick((e) => e.native.seal))}, ` +
      `write and fsync ${ms(pick((e) => e.native.write))}; sum ${ms(pick((e) => e.parts))}`,
  );
  for (const [key, name] of [["app", "application"], ...(baselineBinary ? [["baseline", "baseline"]] : [])]) {
    for (const [save, label] of [["first", "first save"], ["again", "save again"]]) {
      const times = perRound.map((entry) => entry[key][save]);
      const ratios = perRound.map((entry) => entry[key][save].total / entry.parts);
      const split = (part) => (times.every((t) => t[part] !== null) ? ms(median(times.map((t) => t[part]))) : "?");
      const target = save === "first" ? ` [≤ ${TARGET} × the parts: ${verdict(median(ratios) <= TARGET)}]` : "";
      console.log(
        `  ${name}, ${label}: ${ms(median(times.map((t) => t.total)))} (${(median(times.map((t) => t.total)) / megabytes).toFixed(1)} ms/MB; ` +
          `page ${split("page")}, call ${split("call")}, after ${split("after")}); ÷ parts ${spread(ratios)}${target}`,
      );
    }
  }
}
const out = path.join(build, "bench-save.json");
fs.writeFileSync(out, JSON.stringify({ rounds, sizes, results }, null, 2));
console.log(`figures in ${out}`);
