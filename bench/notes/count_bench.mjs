// Spaces of many short notes in the real window: how the application's
// figures grow with the number of notes. Each round opens every space of the
// series (10, 1,000, 5,000 and 20,000 short notes by default) in a fresh
// process, and, with TOLVENAR_BENCH_BASELINE, another build right after it
// over the same space, so that all see the same machine; the figures that
// count are the per-round ratios of the largest space to the smallest.
//
// Measured in each process, with real key presses (xdotool) and clicks:
// unlock to the first note painted; switching to another note from the list;
// keystrokes in a short note, each to the frame after it; the freeze after a
// pause in typing (the longest the page's main thread is held up while the
// edit is reported); Ctrl+S to the next frame, and to the frame that shows
// the save's answer (no row marked unsaved); the list scrolled by script, each step to the
// frame after it; resident memory with the WebKit helpers, unlocked and after
// the edits and the save. Prints the figures, the load, and whether each
// target holds; fails only when something cannot be measured.
//   bash bench/notes/counts.sh [ROUNDS] [COUNTS]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { median, sorted } from "../lib/figures.mjs";
import { residentMiB } from "../lib/processes.mjs";
import { binary, makeHome, sleep, startApp, waitFor, xdotool } from "../../tests/e2e/lib/harness.mjs";
import { SPACE_PASSWORD, writeSpace } from "./spaces.mjs";

const rounds = Number(process.argv[2] ?? 5);
const counts = (process.argv[3] ?? "10,1000,5000,20000").split(",").filter(Boolean).map(Number);
const baselineBinary = process.env.TOLVENAR_BENCH_BASELINE;
const KEYS = "typing";
const PAUSES = 3;
const SWITCHES = 4;
const SCROLL_STEPS = 40;
const SCROLL_STEP_PX = 240;

/** `count` short notes of a line or two each, as a space of years of jottings holds. */
export function shortNotesSpace(count) {
  return Array.from({ length: count }, (_, index) => ({
    id: String(1700000000000 + index),
    title: `Note ${index + 1}`,
    content: `<p>Note ${index + 1}</p><p>A short note of a line or two: a name, a number, an idea to come back to later.</p>`,
  }));
}

/** The time of the frame drawn after now: the next animation frame, then the task after it. */
const NEXT_FRAME = `const next_frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));`;

/**
 * From the next matching event (a key when given) until the editor's first
 * block holds the expected text and the frame after it is drawn.
 */
const ARM_NOTE_TIMER = `
  const [eventName, expected, key] = arguments;
  const bench = (window.__bench = { start: null, painted: null });
  const onEvent = (event) => {
    if (bench.start !== null || (key && event.key !== key)) return;
    window.removeEventListener(eventName, onEvent, true);
    bench.start = performance.now();
    const check = () => {
      const first = document.querySelector(".ProseMirror")?.firstElementChild;
      if (!first || !first.textContent.includes(expected)) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (bench.painted = performance.now()), 0));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    setTimeout(check, 0);
  };
  window.addEventListener(eventName, onEvent, true);
  return true;`;
const READ_NOTE_TIMER = `const bench = window.__bench; return bench && bench.painted !== null ? bench.painted - bench.start : null;`;

/** Keystrokes: from each key-down to the frame after the editor's update. */
const WATCH_KEYS = `
  ${NEXT_FRAME}
  const editor = document.querySelector(".ProseMirror").editor;
  editor.commands.focus("end");
  window.__keys = [];
  let start = null;
  window.addEventListener("keydown", (event) => { if (start === null && event.key.length === 1) start = performance.now(); }, true);
  editor.on("update", () => {
    if (start === null) return;
    const began = start;
    start = null;
    next_frame().then((painted) => window.__keys.push(painted - began));
  });
  return true;`;

/**
 * The longest the main thread is held up within the next `arguments[0]` ms:
 * a chain of messages to itself, each answered as soon as the thread is
 * free; the longest wait between two is the longest task with the drawing
 * after it.
 */
const LONGEST_HOLD = `
  const [span] = arguments;
  const channel = new MessageChannel();
  const end = performance.now() + span;
  let last = performance.now();
  let longest = 0;
  return await new Promise((resolve) => {
    channel.port1.onmessage = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (now < end) channel.port2.postMessage(null);
      else resolve(longest);
    };
    channel.port2.postMessage(null);
  });`;

/** Ctrl+S: from its key-down to the next frame, and to the frame in which no row is marked unsaved. */
const ARM_SAVE_TIMER = `
  ${NEXT_FRAME}
  const bench = (window.__save = { frame: null, unmarked: null });
  const onKey = (event) => {
    if (event.key.toLowerCase() !== "s" || !event.ctrlKey) return;
    window.removeEventListener("keydown", onKey, true);
    // The page's own shortcut listener comes first and starts the save: the
    // time runs from the event's making.
    const start = event.timeStamp;
    next_frame().then((painted) => (bench.frame = painted - start));
    const check = () => {
      if (document.querySelector('[data-testid="unsaved-dot"]')) return;
      observer.disconnect();
      next_frame().then((painted) => (bench.unmarked = painted - start));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.querySelector("nav"), { subtree: true, childList: true });
  };
  window.addEventListener("keydown", onKey, true);
  return true;`;
const READ_SAVE_TIMER = `const bench = window.__save; return bench.frame !== null && bench.unmarked !== null ? bench : null;`;

/** The list scrolled down step by step, each step timed to the frame after it. */
const SCROLL_LIST = `
  ${NEXT_FRAME}
  const [steps, step] = arguments;
  const list = document.querySelector("nav");
  await next_frame();
  const times = [];
  for (let index = 1; index <= steps; index += 1) {
    const start = performance.now();
    list.scrollTop = index * step;
    times.push((await next_frame()) - start);
  }
  list.scrollTop = 0;
  await next_frame();
  return times;`;

/** One process over one space: every figure once. */
async function appRound(space, env = {}) {
  // A copy of its own: the save at the end writes it.
  const dirs = makeHome("bench-counts");
  const vault = path.join(dirs.home, "space.hvault");
  fs.copyFileSync(space.file, vault);
  const app = await startApp({ dirs, args: [vault], env });
  try {
    const window = await app.windowId();
    const field = await waitFor(async () => (await app.session.findElements('input[type="password"]'))[0], {
      timeoutMs: 20000,
      what: "the password field",
    });
    await field.sendKeys(SPACE_PASSWORD);
    const noteTime = async (what) =>
      waitFor(() => app.evaluate(READ_NOTE_TIMER), { timeoutMs: 300000, intervalMs: 50, what });
    await app.evaluate(ARM_NOTE_TIMER, ["keydown", space.notes[0].text, "Enter"]);
    await field.sendKeys("\uE007");
    const figures = { unlock: await noteTime("the first note") };
    await sleep(1000);
    figures.memoryUnlocked = residentMiB(app.pid);

    // Switches between the second and the third note, and back to the first.
    const order = [1, 2, 1, 0].slice(0, SWITCHES);
    figures.switches = [];
    for (const index of order) {
      const note = space.notes[index];
      await app.evaluate(ARM_NOTE_TIMER, ["click", note.text, null]);
      await (await app.session.findElement(`nav [data-note-id="${note.id}"] > button:first-child`)).click();
      figures.switches.push(await noteTime(`the note ${note.text}`));
      await sleep(300);
    }

    // Keystrokes, each after the last was drawn and within the report's pause.
    await app.evaluate(WATCH_KEYS);
    await xdotool("windowactivate", "--sync", window);
    await sleep(300);
    for (const [index, character] of [...KEYS].entries()) {
      await xdotool("type", "--delay", "0", character);
      await waitFor(async () => (await app.evaluate("return window.__keys")).length > index, { timeoutMs: 60000, intervalMs: 20, what: "a keystroke" });
      await sleep(120);
    }
    // Pauses in typing: after one more key, the longest hold while the edit is reported.
    await sleep(1000);
    figures.freezes = [];
    for (let pause = 0; pause < PAUSES; pause += 1) {
      const before = (await app.evaluate("return window.__keys")).length;
      await xdotool("type", "--delay", "0", "x");
      await waitFor(async () => (await app.evaluate("return window.__keys")).length > before, { timeoutMs: 60000, intervalMs: 20, what: "a keystroke" });
      figures.freezes.push(await app.evaluateAsync(LONGEST_HOLD, [1500]));
    }
    figures.keys = await app.evaluate("return window.__keys");

    await app.evaluate(ARM_SAVE_TIMER);
    await xdotool("key", "--clearmodifiers", "ctrl+s");
    figures.save = await waitFor(() => app.evaluate(READ_SAVE_TIMER), { timeoutMs: 300000, intervalMs: 50, what: "the save" });
    await sleep(500);
    figures.scroll = await app.evaluateAsync(SCROLL_LIST, [SCROLL_STEPS, SCROLL_STEP_PX]);
    figures.memoryEdited = residentMiB(app.pid);
    return figures;
  } finally {
    await app.close();
    fs.rmSync(dirs.home, { recursive: true, force: true });
  }
}

const work = makeHome("bench-counts-spaces");
const spaces = counts.map((count) => {
  const notes = shortNotesSpace(count);
  return {
    count,
    name: `${count.toLocaleString("en")} notes`,
    notes: notes.slice(0, 3).map((note) => ({ id: note.id, text: note.title })),
    file: writeSpace(path.join(work.home, `short-${count}.hvault`), notes),
    bytes: Buffer.byteLength(JSON.stringify(notes)),
  };
});

const builds = [["application", {}], ...(baselineBinary ? [["baseline", { TOLVENAR_E2E_BINARY: baselineBinary }]] : [])];
// results[build][count] = figures of each round
const results = Object.fromEntries(builds.map(([name]) => [name, Object.fromEntries(counts.map((count) => [count, []]))]));
const loads = [];
for (let round = 0; round < rounds; round += 1) {
  // Every other round the other way round, so that no space or build always goes first.
  const order = round % 2 === 0 ? spaces : [...spaces].reverse();
  for (const space of order) {
    const turn = round % 2 === 0 ? builds : [...builds].reverse();
    for (const [name, env] of turn) {
      const figures = await appRound(space, env);
      figures.load = os.loadavg()[0];
      loads.push(figures.load);
      results[name][space.count].push(figures);
    }
  }
  process.stderr.write(`round ${round + 1} of ${rounds} (load ${os.loadavg()[0].toFixed(1)})\n`);
}

// The figure of one process: a median over its samples.
const measures = [
  ["unlock → first note painted", (f) => f.unlock, 5],
  ["switch to another note", (f) => median(f.switches), 1.5],
  ["keystroke", (f) => median(f.keys), 1.5],
  ["freeze after a typing pause", (f) => median(f.freezes), 1.5],
  ["Ctrl+S → next frame", (f) => f.save.frame, 3],
  ["Ctrl+S → the save's answer drawn", (f) => f.save.unmarked, 3],
  ["list scroll, per frame", (f) => median(f.scroll), 2],
  ["resident memory unlocked, MiB", (f) => f.memoryUnlocked, null],
  ["resident memory after the edits, MiB", (f) => f.memoryEdited, 1.5],
];
const spread = (values) => {
  const list = sorted(values);
  return `${list[0].toFixed(2)} / ${median(list).toFixed(2)} / ${list[list.length - 1].toFixed(2)}`;
};
const range = (values) => {
  const list = sorted(values);
  return `${Math.round(list[0])}–${Math.round(list[list.length - 1])}`;
};
const [smallest, largest] = [counts[0], counts[counts.length - 1]];
const say = (line) => console.log(line);
say(
  `load average (1 min) during the rounds ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}, median ${median(loads).toFixed(1)}, on ${os.cpus().length} cores; ` +
    `${rounds} rounds, a fresh process each; spaces: ${spaces.map((space) => `${space.name} (${(space.bytes / 1048576).toFixed(1)} MB)`).join(", ")}`,
);
const summary = {};
for (const [name] of builds) {
  say(`${name}: median per space [min–max over the rounds]; ratio ${largest.toLocaleString("en")} ÷ ${smallest.toLocaleString("en")} notes per round, min / median / max`);
  summary[name] = {};
  for (const [label, pick, target] of measures) {
    const cells = counts.map((count) => {
      const values = results[name][count].map(pick);
      return `${count.toLocaleString("en")}: ${Math.round(median(values))} [${range(values)}]`;
    });
    const ratios = results[name][largest].map((figures, round) => pick(figures) / pick(results[name][smallest][round]));
    const verdict = target === null ? "" : ` [≤ ${target}: ${median(ratios) <= target ? "holds" : "MISSED"}]`;
    say(`  ${label}: ${cells.join(", ")}; ratio ${spread(ratios)}${verdict}`);
    summary[name][label] = { medians: Object.fromEntries(counts.map((count) => [count, median(results[name][count].map(pick))])), ratio: median(ratios) };
  }
}
if (baselineBinary) {
  say(`application ÷ baseline at each space, per round, min / median / max:`);
  for (const [label, pick] of measures) {
    const cells = counts.map((count) => {
      const ratios = results.application[count].map((figures, round) => pick(figures) / pick(results.baseline[count][round]));
      return `${count.toLocaleString("en")}: ${spread(ratios)}`;
    });
    say(`  ${label}: ${cells.join("; ")}`);
  }
}
const out = path.join(path.dirname(binary), "bench-counts.json");
fs.writeFileSync(out, JSON.stringify({ rounds, counts, baseline: baselineBinary ?? null, summary, results }, null, 2));
console.log(`figures in ${out}`);
fs.rmSync(work.home, { recursive: true, force: true });
