// Whole-process start-up and idle memory, the application beside a bare
// WebKitGTK window. Usage: node measure.mjs APP BARE [RUNS]
// Start-up: from spawning the process to its first marker line on standard
// output (the application: the interface's first diagnostic line, which its
// page sends as a command right after subscribing to its events; the bare
// window: the message its empty page sends; TOLVENAR_BENCH_MARKER sets another
// pattern for the application). Memory: resident set and
// proportional set of the process and its WebKit helpers after 3 s idle.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { descendants } from "../lib/processes.mjs";

const [appBinary, bareBinary, runsText = "7"] = process.argv.slice(2);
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

const subjects = [
  { name: "tolvenar", binary: appBinary, marker: new RegExp(process.env.TOLVENAR_BENCH_MARKER ?? "^\\[Frontend ") },
  { name: "bare WebKitGTK window", binary: bareBinary, marker: /^first-message$/ },
];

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
    const child = spawn(subject.binary, [], { env: environment, cwd: home, stdio: ["ignore", "pipe", "ignore"] });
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

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// One warm-up each (caches, the application's data directory), then the
// runs interleaved so that both see the same machine load.
for (const subject of subjects) await once(subject, false);
const times = new Map(subjects.map((subject) => [subject.name, []]));
for (let run = 0; run < runs; run++) {
  for (const subject of subjects) times.get(subject.name).push((await once(subject, false)).milliseconds);
}
const memory = new Map();
for (const subject of subjects) memory.set(subject.name, await once(subject, true));

const [app, bare] = subjects.map((subject) => median(times.get(subject.name)));
console.log(`start-up to the first command, median of ${runs} runs (${os.cpus().length} cores):`);
for (const subject of subjects) {
  const values = times.get(subject.name).map((value) => value.toFixed(0)).join(" ");
  console.log(`  ${subject.name.padEnd(24)} ${median(times.get(subject.name)).toFixed(1)} ms   (${values})`);
}
console.log(`  ratio ${(app / bare).toFixed(2)} (target at most 1.20)`);
console.log("idle memory after 3 s, process and its WebKit helpers:");
for (const subject of subjects) {
  const { rssMiB, pssMiB } = memory.get(subject.name);
  console.log(`  ${subject.name.padEnd(24)} RSS ${rssMiB.toFixed(1)} MiB, PSS ${pssMiB.toFixed(1)} MiB`);
}
fs.rmSync(home, { recursive: true, force: true });
