// Whole-process start-up and idle memory: the application beside two bare
// WebKitGTK windows, taking turns round by round.
// Usage: node measure.mjs APP BARE EDITOR_SCRIPT [RUNS]
//
// Start-up: from spawning the process to its first marker line on standard
// output.
// - The application: the interface's first diagnostic line, which its page
//   sends as a command right after subscribing to its events
//   (TOLVENAR_BENCH_MARKER sets another pattern).
// - The bare editor: the bare window in its anchor mode over EDITOR_SCRIPT,
//   which loads the application's editor library with the same extensions,
//   builds an editor over one short bold line and sends its message after the
//   first frame. The anchor that counts.
// - The empty bare window: a page whose only script sends one message. The
//   floor: no script to load, no text to draw.
// TOLVENAR_BENCH_BASELINE names another build of the application, measured in
// the same rounds (today's figures beside a change).
// Memory: resident set and proportional set of the process and its WebKit
// helpers after 3 s idle.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { descendants } from "../lib/processes.mjs";

const [appBinary, bareBinary, editorScript, runsText = "9"] = process.argv.slice(2);
const runs = Number(runsText);
const home = fs.mkdtempSync(path.join(os.tmpdir(), "tolvenar-bench-"));
const environment = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, ".config"),
  XDG_DATA_HOME: path.join(home, ".local/share"),
  XDG_CACHE_HOME: path.join(home, ".cache"),
  GSETTINGS_BACKEND: "memory",
  NO_AT_BRIDGE: "1",
};

// Every program runs from a copy made here: a binary just written by the
// linker was seen to start a few per cent slower than a copy of it, which
// would tilt a comparison between two builds.
// The application's launcher takes its window program along into the same
// folder, where it looks for it (a build from before the launcher has none).
const programs = path.join(home, "programs");
fs.mkdirSync(programs);
const copied = (binary, name, { launcher = false } = {}) => {
  const folder = path.join(programs, name);
  fs.mkdirSync(folder);
  const copy = path.join(folder, path.basename(binary));
  const windowProgram = path.join(path.dirname(binary), "tolvenar-window");
  const files = [[binary, copy], ...(launcher ? [[windowProgram, path.join(folder, "tolvenar-window")]] : [])];
  for (const [from, to] of files) {
    if (!fs.existsSync(from)) continue;
    fs.copyFileSync(from, to);
    fs.chmodSync(to, 0o755);
  }
  return copy;
};

const appMarker = new RegExp(process.env.TOLVENAR_BENCH_MARKER ?? "^\\[Frontend ");
const application = { name: "tolvenar", binary: copied(appBinary, "tolvenar", { launcher: true }), marker: appMarker };
const baseline = process.env.TOLVENAR_BENCH_BASELINE
  ? { name: "tolvenar (baseline)", binary: copied(process.env.TOLVENAR_BENCH_BASELINE, "tolvenar-baseline", { launcher: true }), marker: appMarker }
  : null;
// The anchor mode reads scripts from standard input and closes at its end:
// it gets a pipe that stays open.
const bareCopy = copied(bareBinary, "bare-window");
const editor = { name: "bare editor", binary: bareCopy, args: ["--anchor", editorScript], stdin: "pipe", marker: /^first-message$/ };
const empty = { name: "empty bare window", binary: bareCopy, marker: /^first-message$/ };
const applications = [application, ...(baseline ? [baseline] : [])];
const subjects = [...applications, editor, empty];

function memoryOf(pid) {
  let rss = 0;
  let pss = 0;
  for (const member of descendants(pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {}
  }
  return { rssMiB: rss / 1024, pssMiB: pss / 1024 };
}

function once(subject, measureMemory) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(subject.binary, subject.args ?? [], {
      env: environment,
      cwd: home,
      stdio: [subject.stdin ?? "ignore", "pipe", "ignore"],
    });
    let buffered = "";
    let done = false;
    const timer = setTimeout(() => finish(new Error(`${subject.name}: no marker within 20 s`)), 20000);
    function finish(error, value) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      for (const member of descendants(child.pid).reverse()) {
        try {
          process.kill(member, "SIGKILL");
        } catch {}
      }
      child.stdin?.destroy();
      child.once("exit", () => (error ? reject(error) : resolve(value)));
      if (child.exitCode !== null || child.signalCode !== null) child.emit("exit");
    }
    child.stdout.on("data", (chunk) => {
      buffered += chunk.toString("utf8");
      const lines = buffered.split("\n");
      buffered = lines.pop();
      if (done || !lines.some((line) => subject.marker.test(line))) return;
      const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
      if (!measureMemory) return finish(null, { milliseconds });
      setTimeout(() => finish(null, { milliseconds, ...memoryOf(child.pid) }), 3000);
    });
    child.on("exit", (code) => {
      if (!done) {
        const hint = code === 0 ? " (handed to a Tolvenar that already runs?)" : "";
        finish(new Error(`${subject.name} ended (status ${code}) before its marker${hint}`));
      }
    });
  });
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const list = sorted(values);
  const middle = Math.floor(list.length / 2);
  return list.length % 2 ? list[middle] : (list[middle - 1] + list[middle]) / 2;
};
const spread = (values) => {
  const list = sorted(values);
  return `${list[0].toFixed(2)} / ${median(list).toFixed(2)} / ${list[list.length - 1].toFixed(2)}`;
};
const verdict = (holds) => (holds ? "holds" : "MISSED");

// One warm-up each (caches, the application's data directory), then the
// rounds, each subject once per round, the order turning from round to round
// so that none always starts first after another's exit.
for (const subject of subjects) await once(subject, false);
const rounds = [];
const loads = [];
for (let round = 0; round < runs; round++) {
  const times = new Map();
  for (let turn = 0; turn < subjects.length; turn++) {
    const subject = subjects[(round + turn) % subjects.length];
    times.set(subject, (await once(subject, false)).milliseconds);
  }
  const load = os.loadavg()[0];
  loads.push(load);
  rounds.push(times);
  const figures = applications.map((app) => {
    const own = times.get(app);
    return `${app.name} ${own.toFixed(0)} ms (÷ bare editor ${(own / times.get(editor)).toFixed(2)}, ÷ empty window ${(own / times.get(empty)).toFixed(2)})`;
  });
  console.log(
    `round ${round + 1}: ${figures.join("; ")}; bare editor ${times.get(editor).toFixed(0)} ms, empty window ${times.get(empty).toFixed(0)} ms (load ${load.toFixed(1)})`,
  );
}
const memory = new Map();
for (const subject of subjects) memory.set(subject, await once(subject, true));

console.log(
  `start-up to the first message, ${runs} rounds, load average ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)} on ${os.cpus().length} cores:`,
);
for (const subject of subjects) {
  const values = rounds.map((times) => times.get(subject));
  console.log(`  ${subject.name.padEnd(20)} median ${median(values).toFixed(1)} ms   (${values.map((value) => value.toFixed(0)).join(" ")})`);
}
const ratios = (app, anchor) => rounds.map((times) => times.get(app) / times.get(anchor));
console.log("ratios per round, min / median / max:");
for (const app of applications) {
  const againstEditor = ratios(app, editor);
  console.log(`  ${app.name} ÷ bare editor: ${spread(againstEditor)} [≤ 1.00: ${verdict(median(againstEditor) <= 1)}]`);
  console.log(`  ${app.name} ÷ empty window: ${spread(ratios(app, empty))}`);
}
if (baseline) {
  const now = median(ratios(application, empty));
  const before = median(ratios(baseline, empty));
  console.log(`  against the empty window, no worse than the baseline: ${now.toFixed(2)} vs ${before.toFixed(2)} [${verdict(now <= before)}]`);
}
console.log("idle memory after 3 s, process and its WebKit helpers:");
for (const subject of subjects) {
  const { rssMiB, pssMiB } = memory.get(subject);
  console.log(`  ${subject.name.padEnd(20)} RSS ${rssMiB.toFixed(1)} MiB, PSS ${pssMiB.toFixed(1)} MiB`);
}
fs.rmSync(home, { recursive: true, force: true });
