// Notes in the real web view of the built application beside an anchor: the
// same tiptap version and extensions on a bare page in the bare WebKitGTK
// window of bench/startup, fed the same space through a script-message reply
// with the vault's own key derivation and AES-GCM open. Application and anchor
// take turns round by round, each round in a fresh process, so both see the
// same machine; the figures that count are the per-round ratios.
//
// Spaces: five 2 MB notes (text and four images each) and a small note, 10 MB
// in all; then one plain note of 25,000, 50,000 and 100,000 short paragraphs
// beside a small note. Measured: unlock to the first note painted, switching
// between two 2 MB notes, keystrokes (real key presses through xdotool) in a
// 2 MB note, resident memory of each process with its WebKit helpers, the
// space's way into an idle page (the load call and the parsing of its answer,
// in fresh processes of their own), and for the long notes: shown first at
// unlock, selected from the list, keystrokes.
// Times inside the page come from performance.now(). Prints figures and
// whether each target holds; fails only when something cannot be measured.
//   bash bench/notes/run.sh [ROUNDS] [TEXT_SHARE] [PARAGRAPHS,...]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { median, ms, percentile, sorted } from "../lib/figures.mjs";
import { residentMiB } from "../lib/processes.mjs";
import { execFileSync } from "node:child_process";
import { binary, makeHome, sleep, startApp, waitFor, xdotool } from "../../tests/e2e/lib/harness.mjs";
import { startAnchor } from "./anchor_host.mjs";
import {
  IMAGES_PER_NOTE,
  NOTE_BYTES,
  SPACE_PASSWORD,
  longSpace,
  mixedSpace,
  pictureDataUrl,
  writeSpace,
} from "./spaces.mjs";

const rounds = Number(process.argv[2] ?? 5);
// Another build of the application, measured in the same rounds: today's
// figures beside a change's.
const baselineBinary = process.env.TOLVENAR_BENCH_BASELINE;
// The share of a 2 MB note that is text (the rest is four images).
const textShare = Number(process.argv[3] ?? 0.25);
const longSizes = (process.argv[4] ?? "25000,50000,100000").split(",").filter(Boolean).map(Number);
const build = path.dirname(binary);
const partsTool = path.join(build, "bench-space-parts");
const anchorWindow = path.join(build, "bench-bare-window");
const anchorScript = process.env.TOLVENAR_BENCH_ANCHOR ?? path.join(build, "bench-notes-anchor/anchor.js");
const KEYS_2MB = "the quick brown fox jumps";
const KEYS_LONG = "typing";

/**
 * In the page: from the next matching event (or at once, without one) until
 * the first block holds the expected text, then the style and layout the
 * engine does before it can draw, each forced in turn, and the frame after.
 */
const ARM_TIMER = `
  const [eventName, expected, key] = arguments;
  const bench = (window.__bench = { start: null, shown: null, styled: null, laidOut: null, painted: null });
  const begin = () => {
    bench.start = performance.now();
    const check = () => {
      const editor = document.querySelector(".ProseMirror");
      const first = editor && editor.firstElementChild;
      if (!first || !first.textContent.includes(expected)) return;
      observer.disconnect();
      bench.shown = performance.now();
      getComputedStyle(editor.lastElementChild).color;
      bench.styled = performance.now();
      editor.lastElementChild.getBoundingClientRect();
      bench.laidOut = performance.now();
      requestAnimationFrame(() => setTimeout(() => (bench.painted = performance.now()), 0));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    setTimeout(check, 0);
  };
  const onEvent = (event) => {
    if (bench.start !== null || (key && event.key !== key)) return;
    window.removeEventListener(eventName, onEvent, true);
    begin();
  };
  if (eventName) window.addEventListener(eventName, onEvent, true);
  else begin();`;
const READ_TIMER = `
  const bench = window.__bench;
  if (!bench || bench.painted === null) return null;
  return { shown: bench.shown - bench.start, style: bench.styled - bench.shown, layout: bench.laidOut - bench.styled,
           paint: bench.painted - bench.laidOut, painted: bench.painted - bench.start };`;

/** Keystrokes: key-down to the editor's update, and to the frame after it. */
const WATCH_KEYS = `
  const editor = document.querySelector(".ProseMirror").editor;
  editor.commands.focus("end");
  window.__keys = [];
  let start = null;
  window.addEventListener("keydown", () => { if (start === null) start = performance.now(); }, true);
  editor.on("update", () => {
    if (start === null) return;
    const began = start;
    start = null;
    const updated = performance.now() - began;
    requestAnimationFrame(() => setTimeout(() => window.__keys.push({ updated, painted: performance.now() - began }), 0));
  });
  return true;`;

/**
 * In the page: the space's way in, timed LOADS times: the call until its
 * answer is in the page, then reading the answer as the page's client does
 * and parsing the space's JSON text once. Answers the median round of each.
 */
const LOADS = 3;
const TIME_LOADS = (call, read) => `
  const times = [];
  for (let turn = 0; turn < ${LOADS}; turn += 1) {
    const start = performance.now();
    const reply = await ${call};
    const answered = performance.now();
    const notes = JSON.parse(${read});
    const parsed = performance.now();
    if (!Array.isArray(notes)) throw new Error("the space did not read as a list of notes");
    times.push({ call: answered - start, parse: parsed - answered, total: parsed - start });
  }
  times.sort((a, b) => a.total - b.total);
  return times[Math.floor(times.length / 2)];`;
// The application's bridge: load_vault with its arguments as a JSON message;
// a text answer comes as {text}, any other as its JSON text (read both, so
// that builds from before the text answer can be measured too).
const APP_LOADS = TIME_LOADS(
  `window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: "load_vault", args: { filename: arguments[0], password: arguments[1] } }))`,
  `typeof reply === "object" && reply !== null && typeof reply.text === "string" ? reply.text : JSON.parse(reply)`,
);
// The anchor's host answers with the space's text itself.
const ANCHOR_LOADS = TIME_LOADS(`window.webkit.messageHandlers.ipc.postMessage({ cmd: "load", password: ${JSON.stringify(SPACE_PASSWORD)} })`, "reply");

/** The application in one round: a fresh process over the vault. */
async function appRound(vault, space, { keys, after }, env = {}) {
  const dirs = makeHome("bench-notes");
  const app = await startApp({ dirs, args: [vault], env });
  try {
    const page = {
      arm: (event, expected, key) => app.evaluate(ARM_TIMER, [event, expected, key ?? null]),
      read: () => waitFor(() => app.evaluate(READ_TIMER), { timeoutMs: 300000, intervalMs: 100, what: "the note" }),
    };
    const field = await waitFor(async () => (await app.session.findElements('input[type="password"]'))[0], {
      timeoutMs: 20000,
      what: "the password field",
    });
    await field.sendKeys(SPACE_PASSWORD);
    await page.arm("keydown", space.firstText, "Enter");
    await field.sendKeys("\uE007");
    const figures = { unlock: await page.read() };
    const row = (id) => app.session.findElement(`nav [data-note-id="${id}"] > button:first-child`);
    const select = async (note) => {
      await page.arm("click", note.text);
      await (await row(note.id)).click();
      return page.read();
    };
    if (space.kind === "mixed") {
      figures.switches = [await select(space.notes[1]), await select(space.notes[0])];
    } else {
      await select(space.notes[1]);
      figures.selected = await select(space.notes[0]);
    }
    await app.evaluate(WATCH_KEYS);
    figures.keys = await typeKeys(await app.windowId(), keys, after, () => app.evaluate("return window.__keys"));
    figures.memory = residentMiB(app.pid);
    return figures;
  } finally {
    await app.close();
  }
}

/** The anchor in one round, the same steps on its bare page. */
async function anchorRound(vault, space, { keys, after }) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "bench-anchor-"));
  const anchor = await startAnchor({ window: anchorWindow, script: anchorScript, vault, cwd: home });
  try {
    const step = async (call, expected) => {
      // Armed and started in one go: the timer starts as the step does.
      const armed = ARM_TIMER.replace("arguments;", `[null, ${JSON.stringify(expected)}, null];`);
      await anchor.evaluate(`${armed} window.anchor.${call}; return true;`);
      return waitFor(() => anchor.evaluate(READ_TIMER), { timeoutMs: 300000, intervalMs: 100, what: "the anchor's note" });
    };
    const figures = { unlock: await step(`unlock(${JSON.stringify(SPACE_PASSWORD)})`, space.firstText) };
    if (space.kind === "mixed") {
      figures.switches = [await step("show(1)", space.notes[1].text), await step("show(0)", space.notes[0].text)];
    } else {
      await step("show(1)", space.notes[1].text);
      figures.selected = await step("show(0)", space.notes[0].text);
    }
    await anchor.evaluate(WATCH_KEYS);
    const window = await waitFor(async () => (await xdotool("search", "--onlyvisible", "--name", "^anchor$")).split("\n")[0], {
      what: "the anchor window",
    });
    figures.keys = await typeKeys(window, keys, after, () => anchor.evaluate("return window.__keys"));
    figures.memory = residentMiB(anchor.pid);
    return figures;
  } finally {
    await anchor.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

/**
 * The space's way into an idle page, in fresh processes of their own so that
 * nothing else runs beside it: the application at its unlock screen, the
 * anchor before its unlock.
 */
async function appLoadRound(vault, env = {}) {
  const app = await startApp({ dirs: makeHome("bench-notes-load"), args: [vault], env });
  try {
    await waitFor(async () => (await app.session.findElements('input[type="password"]'))[0], { timeoutMs: 20000, what: "the password field" });
    await sleep(500);
    return await app.evaluateAsync(APP_LOADS, [vault, SPACE_PASSWORD]);
  } finally {
    await app.close();
  }
}

async function anchorLoadRound(vault) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "bench-anchor-"));
  const anchor = await startAnchor({ window: anchorWindow, script: anchorScript, vault, cwd: home });
  try {
    await sleep(500);
    return await anchor.evaluate(ANCHOR_LOADS);
  } finally {
    await anchor.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

/** Real key presses into a window, one at a time, each after the last was drawn. */
async function typeKeys(window, text, after, read) {
  await xdotool("windowactivate", "--sync", window);
  await sleep(300);
  for (const [index, character] of [...text].entries()) {
    await xdotool("type", "--delay", "0", character);
    await waitFor(async () => (await read()).length > index, { timeoutMs: 120000, intervalMs: 20, what: "a keystroke" });
    await sleep(after);
  }
  return read();
}

const work = makeHome("bench-notes-spaces");
const picture = await pictureDataUrl(work.home, Math.round((NOTE_BYTES * (1 - textShare)) / IMAGES_PER_NOTE));
const mixedNotes = mixedSpace(picture);
const spaces = [
  {
    name: "10 MB space",
    kind: "mixed",
    notes: [mixedNotes[0], mixedNotes[1]].map((note) => ({ id: note.id, text: note.title })),
    firstText: "Note 1",
    file: writeSpace(path.join(work.home, "mixed.hvault"), mixedNotes),
    bytes: Buffer.byteLength(JSON.stringify(mixedNotes)),
    paragraphs: (mixedNotes[0].content.match(/<p>/g) ?? []).length,
    keys: { keys: KEYS_2MB, after: 150 },
  },
  ...longSizes.map((paragraphs) => {
    const notes = longSpace(paragraphs);
    return {
      name: `${paragraphs.toLocaleString("en")} paragraphs`,
      kind: "long",
      paragraphs,
      notes: notes.map((note) => ({ id: note.id, text: note.title })),
      firstText: "Long note",
      file: writeSpace(path.join(work.home, `long-${paragraphs}.hvault`), notes),
      bytes: Buffer.byteLength(JSON.stringify(notes)),
      keys: { keys: KEYS_LONG, after: 300 },
    };
  }),
];

// The native parts of the 10 MB unlock, timed alone in the same run.
const parts = JSON.parse(execFileSync(partsTool, [String(spaces[0].bytes), work.home, String(rounds)], { encoding: "utf8" }));
const loads = [];

const results = [];
for (const space of spaces) {
  const perRound = [];
  for (let round = 0; round < rounds; round += 1) {
    const entry = { app: await appRound(space.file, space, space.keys) };
    if (baselineBinary) entry.baseline = await appRound(space.file, space, space.keys, { TOLVENAR_E2E_BINARY: baselineBinary });
    entry.anchor = await anchorRound(space.file, space, space.keys);
    if (space.kind === "mixed") {
      entry.app.load = await appLoadRound(space.file);
      if (baselineBinary) entry.baseline.load = await appLoadRound(space.file, { TOLVENAR_E2E_BINARY: baselineBinary });
      entry.anchor.load = await anchorLoadRound(space.file);
    }
    perRound.push({ ...entry, load: os.loadavg()[0] });
    loads.push(os.loadavg()[0]);
    process.stderr.write(`${space.name}: round ${round + 1} of ${rounds} (load ${os.loadavg()[0].toFixed(1)})\n`);
  }
  results.push({ space, perRound });
}


const spread = (values) => {
  const list = sorted(values);
  return `${list[0].toFixed(2)} / ${median(list).toFixed(2)} / ${list[list.length - 1].toFixed(2)}`;
};
const verdict = (holds) => (holds ? "holds" : "MISSED");
const lines = [];
const say = (line) => lines.push(line) && console.log(line);
say(`load average during the rounds ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)} on ${os.cpus().length} cores; ${rounds} rounds, ratios min / median / max of application ÷ anchor per round`);
/** Prints the figures of one build (`key` in each round) against the anchor; answers their summary. */
function report(key, name) {
  const summary = {};
  for (const { space, perRound } of results) {
    const ratio = (pick) => perRound.map((entry) => pick(entry[key]) / pick(entry.anchor));
    const both = (pick) => `${name} ${ms(median(perRound.map((entry) => pick(entry[key]))))}, anchor ${ms(median(perRound.map((entry) => pick(entry.anchor))))}`;
    const keyMedian = (figures) => median(figures.keys.map((key) => key.painted));
    const keyP95 = (figures) => percentile(figures.keys.map((key) => key.painted), 95);
    say(`${space.name} (${(space.bytes / 1048576).toFixed(1)} MB, ${space.paragraphs.toLocaleString("en")} paragraphs in the first note):`);
    const unlockRatio = ratio((f) => f.unlock.painted);
    say(`  unlock to the first note painted: ${both((f) => f.unlock.painted)}; ratio ${spread(unlockRatio)}`);
    for (const [who, pick] of [[name, (entry) => entry[key]], ["anchor", (entry) => entry.anchor]]) {
      const split = (name) => ms(median(perRound.map((entry) => pick(entry).unlock[name])));
      say(`    ${who}: shown ${split("shown")}, style ${split("style")}, layout ${split("layout")}, paint ${split("paint")}`);
    }
    const entry = (summary[space.name] = { unlock: median(unlockRatio) });
    if (space.kind === "mixed") {
      const switchTime = (f) => median(f.switches.map((s) => s.painted));
      const switchRatio = ratio(switchTime);
      say(`  switch 2 MB -> 2 MB: ${both(switchTime)}; ratio ${spread(switchRatio)} [≤ 1.10: ${verdict(median(switchRatio) <= 1.1)}]`);
      say(`  [unlock ≤ 1.10: ${verdict(median(unlockRatio) <= 1.1)}]`);
      const medianRatio = ratio(keyMedian);
      const p95Ratio = ratio(keyP95);
      say(`  keystroke median: ${both(keyMedian)}; ratio ${spread(medianRatio)} [≤ 1.10: ${verdict(median(medianRatio) <= 1.1)}]`);
      say(`  keystroke p95: ${both(keyP95)}; ratio ${spread(p95Ratio)} [≤ 1.10: ${verdict(median(p95Ratio) <= 1.1)}]`);
      const loadRatio = ratio((f) => f.load.total);
      say(`  load_vault and parsing in the page: ${both((f) => f.load.total)}; ratio ${spread(loadRatio)} [≤ 1.20: ${verdict(median(loadRatio) <= 1.2)}]`);
      for (const [who, pick] of [[name, (entry) => entry[key]], ["anchor", (entry) => entry.anchor]]) {
        const split = (name) => ms(median(perRound.map((entry) => pick(entry).load[name])));
        say(`    ${who}: call ${split("call")}, parse ${split("parse")}`);
      }
      const memoryRatio = ratio((f) => f.memory);
      say(`  resident memory after typing: ${name} ${median(perRound.map((e) => e[key].memory)).toFixed(0)} MiB, anchor ${median(perRound.map((e) => e.anchor.memory)).toFixed(0)} MiB; ratio ${spread(memoryRatio)} [≤ 1.10: ${verdict(median(memoryRatio) <= 1.1)}]`);
      Object.assign(entry, { switch: median(switchRatio), keyMedian: median(medianRatio), keyP95: median(p95Ratio), memory: median(memoryRatio), load: median(loadRatio) });
    } else {
      const selectedRatio = ratio((f) => f.selected.painted);
      const ownRatio = perRound.map((e) => e[key].selected.painted / e[key].unlock.painted);
      const keyRatio = ratio(keyMedian);
      say(`  selected from the list: ${both((f) => f.selected.painted)}; ratio ${spread(selectedRatio)}`);
      say(`  selected ÷ shown at unlock, ${name}: ${spread(ownRatio)} [≤ 1.10: ${verdict(median(ownRatio) <= 1.1)}]`);
      say(`  [unlock ≤ 1.10 x anchor: ${verdict(median(unlockRatio) <= 1.1)}; selected ≤ 1.10 x anchor: ${verdict(median(selectedRatio) <= 1.1)}]`);
      say(`  keystroke median: ${both(keyMedian)}; ratio ${spread(keyRatio)} [≤ 1.10: ${verdict(median(keyRatio) <= 1.1)}]`);
      Object.assign(entry, { selected: median(selectedRatio), own: median(ownRatio), keyMedian: median(keyRatio), paragraphs: space.paragraphs });
    }
  }
  const long = results.filter(({ space }) => space.kind === "long");
  if (long.length > 1) {
    // Growing no faster than the anchor: from the shortest long note to the
    // longest, the application's times grow by no more than 1.10 x the anchor's.
    const [first, last] = [long[0], long[long.length - 1]];
    const measures = [
      ["unlock", (f) => f.unlock.painted],
      ["selected", (f) => f.selected.painted],
      ["keystroke", (f) => median(f.keys.map((key) => key.painted))],
    ];
    const growth = (entry, who, pick) => median(entry.perRound.map((round) => pick(round[who])));
    const factors = measures.map(([name, pick]) => {
      const app = growth(last, key, pick) / growth(first, key, pick);
      const anchor = growth(last, "anchor", pick) / growth(first, "anchor", pick);
      return { name, app, anchor };
    });
    summary.growth = factors;
    say(
      `long notes, growth from ${first.space.paragraphs.toLocaleString("en")} to ${last.space.paragraphs.toLocaleString("en")} paragraphs (${name} / anchor): ` +
        factors.map((f) => `${f.name} ${f.app.toFixed(2)} / ${f.anchor.toFixed(2)}`).join(", ") +
        ` [no faster than the anchor: ${verdict(factors.every((f) => f.app <= f.anchor * 1.1))}]`,
    );
  }
  return summary;
}
const summary = report("app", "application");
parts.load_ms = median(results[0].perRound.map((entry) => entry.app.load.call));
if (baselineBinary) {
  say(`the baseline (${baselineBinary}) in the same rounds:`);
  summary.baseline = report("baseline", "baseline");
  // Today's figures beside the change's: each a median ratio against the anchor.
  const pairs = [];
  const walk = (now, before, prefix) => {
    for (const [name, value] of Object.entries(now)) {
      if (typeof value === "number" && typeof before?.[name] === "number" && name !== "paragraphs") pairs.push([`${prefix}${name}`, value, before[name]]);
      else if (value && typeof value === "object" && !Array.isArray(value)) walk(value, before?.[name], `${prefix}${name} `);
    }
  };
  const { baseline, ...own } = summary;
  walk(own, baseline, "");
  say("application ÷ anchor against baseline ÷ anchor (median ratios): " + pairs.map(([name, now, before]) => `${name} ${now.toFixed(2)} vs ${before.toFixed(2)}`).join("; "));
}
say(`native parts of the 10 MB unlock (medians): derivation ${ms(parts.derive_ms)}, AES-GCM open ${ms(parts.open_ms)}, file read ${ms(parts.read_ms)}, load_vault through the bridge ${ms(parts.load_ms)} (the answer's way ${ms(Math.max(0, parts.load_ms - parts.derive_ms - parts.open_ms - parts.read_ms))})`);
const out = path.join(build, "bench-notes.json");
fs.writeFileSync(out, JSON.stringify({ rounds, textShare, parts, summary, results: results.map(({ space, perRound }) => ({ space: space.name, perRound })) }, null, 2));
console.log(`figures in ${out}`);
