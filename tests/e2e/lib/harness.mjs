// Helpers shared by every end-to-end test: a temporary HOME, the real
// application driven through WebKitWebDriver, the raw command bridge, the
// native window seen through X (title, geometry, screenshots, real input).
// See ../README.md.
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { afterEach, beforeEach } from "node:test";
import { fileURLToPath } from "node:url";
import { Session, waitForDriver } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../../..");
export const binary = path.resolve(process.env.TOLVENAR_BINARY ?? path.join(root, "build/tolvenar"));
// The program that runs the window: the launcher (`binary`) starts it in its
// own place, in the same process. A build from before the launcher runs the
// window itself.
const besideLauncher = path.join(path.dirname(binary), "tolvenar-window");
export const windowProgram = fs.existsSync(besideLauncher) ? besideLauncher : binary;
export const artifacts = path.resolve(
  process.env.TOLVENAR_E2E_ARTIFACTS ?? path.join(path.dirname(binary), "e2e-artifacts"),
);
const wrapper = path.join(here, "app-wrapper.sh");

// Every application a test starts is ended when that test ends, whatever it
// did or however it failed (an application left running would take the
// next test's launch over the single-instance socket): the driver runs in a
// process group of its own, which the application and the web engine's
// processes share unless the test put them elsewhere (a terminal of their
// own, say), and closing an App ends that group, the application's group
// and every descendant it still has. Applications started in a `before`
// hook belong to the file and are ended with it.
const open = new Set();
const startedInTest = [];
beforeEach(() => void startedInTest.push(new Set()));
afterEach(async () => {
  for (const app of startedInTest.pop() ?? []) await app.close({ timeoutMs: 5000 }).catch(() => {});
});
const endEverything = () => {
  for (const app of open) app.kill();
};
process.on("exit", endEverything);
// Detached, the applications no longer get the terminal's Ctrl+C themselves.
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.once(signal, () => {
    endEverything();
    process.kill(process.pid, signal);
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `check` until it returns a truthy value; throws after the timeout. */
export async function waitFor(check, { timeoutMs = 10000, intervalMs = 50, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await sleep(intervalMs);
  }
}

/** Runs a program to its end; resolves with its status and output. */
export function run(file, args, options = {}) {
  return new Promise((resolve) => {
    execFile(file, args, { encoding: "utf8", timeout: 20000, ...options }, (error, stdout, stderr) => {
      resolve({ status: error ? (error.code ?? 1) : 0, signal: error?.signal ?? null, stdout, stderr });
    });
  });
}

export async function xdotool(...args) {
  const result = await run("xdotool", args);
  if (result.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${result.stderr.trim()}`);
  return result.stdout.trim();
}

/**
 * A fresh temporary HOME with its own XDG directories (and an empty
 * Documents folder), so that window state, local storage and the
 * configuration of one test never reach another.
 */
export function makeHome(name = "test") {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `tolvenar-e2e-${name.replace(/\W+/g, "-")}-`));
  const dirs = {
    home,
    config: path.join(home, ".config"),
    data: path.join(home, ".local/share"),
    cache: path.join(home, ".cache"),
    runtime: path.join(home, ".runtime"),
    documents: path.join(home, "Documents"),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

/** The environment of the application (and of a second launch) for a HOME. */
export function environmentFor(dirs, extra = {}) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Fields of /proc/PID/stat after the command name (state first), or null. */
function statFields(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

const processState = (pid) => statFields(pid)?.[0] ?? null;
const processGroup = (pid) => Number(statFields(pid)?.[2] ?? 0);
// With the pid, it tells one process from a later one that got the same pid.
const startTime = (pid) => statFields(pid)?.[19] ?? null;

/** The process and all its descendants, each with its start time. */
export function processTree(pid) {
  const tree = [];
  const visit = (at) => {
    const start = startTime(at);
    if (start === null) return;
    tree.push({ pid: at, start });
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${at}/task`);
    } catch {}
    for (const task of tasks) {
      let children = "";
      try {
        children = fs.readFileSync(`/proc/${at}/task/${task}/children`, "utf8");
      } catch {}
      for (const child of children.split(/\s+/).filter(Boolean)) visit(Number(child));
    }
  };
  visit(pid);
  return tree;
}

const ownGroup = processGroup(process.pid);

const isRunning = (pid) => {
  const state = processState(pid);
  return state !== null && state !== "Z" && state !== "X";
};

// Rejects when the application ends before its session exists: a start that
// failed, or one handed to a Tolvenar that already runs for this user.
async function endedEarly(pidPath, created) {
  let settled = false;
  created.then(
    () => (settled = true),
    () => (settled = true),
  );
  for (;;) {
    await sleep(100);
    if (settled) return new Promise(() => {});
    let pid = null;
    try {
      pid = Number(fs.readFileSync(pidPath, "utf8").trim());
    } catch {}
    if (pid && !isRunning(pid)) {
      throw new Error(
        "the application ended before its window opened (is another Tolvenar running for this user? " +
          "its single-instance socket takes every launch)",
      );
    }
  }
}

/**
 * Starts the application through WebKitWebDriver with `--automation` and the
 * given extra launch arguments, in `dirs` (from makeHome) as HOME and working
 * directory unless `cwd` is given. Resolves once the page's document exists.
 */
export async function startApp({ dirs = makeHome(), args = [], env = {}, cwd, terminal = false } = {}) {
  const port = await freePort();
  const stdoutPath = path.join(dirs.home, "app.stdout");
  const stderrPath = path.join(dirs.home, "app.stderr");
  const pidPath = path.join(dirs.home, "app.pid");
  const terminalLog = path.join(dirs.home, "terminal.log");
  for (const file of [stdoutPath, stderrPath, pidPath, `${pidPath}.terminal`, terminalLog]) fs.rmSync(file, { force: true });
  const driverLog = fs.openSync(path.join(dirs.home, "driver.log"), "a");
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    cwd: cwd ?? dirs.home,
    env: environmentFor(dirs, {
      TOLVENAR_E2E_BINARY: binary,
      ...env,
      TOLVENAR_E2E_STDOUT: stdoutPath,
      TOLVENAR_E2E_STDERR: stderrPath,
      TOLVENAR_E2E_PIDFILE: pidPath,
      ...(terminal ? { TOLVENAR_E2E_TERMINAL_LOG: terminalLog } : {}),
    }),
    stdio: ["ignore", driverLog, driverLog],
    detached: true,
  });
  fs.closeSync(driverLog);
  const app = new App({ dirs, driver, port, stdoutPath, stderrPath, pidPath });
  open.add(app);
  startedInTest.at(-1)?.add(app);
  try {
    await waitForDriver(port);
    const created = Session.create(port, {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation", ...args] } },
    });
    app.session = await Promise.race([created, endedEarly(pidPath, created)]);
    app.pid = Number(fs.readFileSync(pidPath, "utf8").trim());
    app.group = processGroup(app.pid);
    if (terminal) app.terminal = new Terminal(Number(fs.readFileSync(`${pidPath}.terminal`, "utf8")), terminalLog);
    await app.session.setTimeouts({ script: 30000 });
    await waitFor(() => app.evaluate("return document.readyState === 'complete'"), {
      what: "the page to load",
    });
  } catch (error) {
    await app.close().catch(() => {});
    throw new Error(`${error.message}\napplication stderr:\n${app.errors()}`);
  }
  return app;
}

/**
 * Starts a program directly (no driver), as a person's launch would, in
 * `dirs`; it is ended with the test. `output()` is what it has written to
 * standard output and standard error so far.
 */
export function startDirectly(t, program, args, { dirs }) {
  const child = spawn(program, args, { cwd: dirs.home, env: environmentFor(dirs), stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const ended = new Promise((resolve) => child.on("exit", resolve));
  t.after(async () => {
    child.kill("SIGTERM");
    await ended;
  });
  return { child, output: () => output };
}

/** Launches the binary directly (no driver), as a second launch would be. */
export function launch(args, { dirs, cwd, env = {}, timeoutMs = 20000 } = {}) {
  return run(binary, args, { cwd: cwd ?? dirs.home, env: environmentFor(dirs, env), timeout: timeoutMs });
}

/** The terminal an application was started in (lib/in-terminal.py), as the person at it. */
class Terminal {
  constructor(pid, logPath) {
    Object.assign(this, { pid, logPath });
  }

  /** Ctrl+C typed into the terminal. */
  interrupt() {
    process.kill(this.pid, "SIGUSR1");
  }

  /** The terminal closed (its window, say): the shell and its jobs are hung up. */
  close() {
    process.kill(this.pid, "SIGUSR2");
  }

  /** What the terminal has shown. */
  output() {
    try {
      return fs.readFileSync(this.logPath, "utf8");
    } catch {
      return "";
    }
  }
}

export class App {
  constructor({ dirs, driver, port, stdoutPath, stderrPath, pidPath }) {
    Object.assign(this, { dirs, driver, port, stdoutPath, stderrPath, pidPath });
    this.session = null;
    this.pid = null;
    this.group = 0;
    this.terminal = null;
    // Descendants seen so far: once the application has gone, they are no
    // longer its children.
    this.tree = [];
  }

  /** Every process of the application now: the main one and its descendants. */
  processes() {
    if (this.pid === null) return [];
    const now = processTree(this.pid);
    const around = this.terminal ? processTree(this.terminal.pid) : [];
    for (const found of [...now, ...around]) {
      if (!this.tree.some((known) => known.pid === found.pid && known.start === found.start)) this.tree.push(found);
    }
    return now.map((found) => found.pid);
  }

  /** Ends at once everything of this application that is still there. */
  kill() {
    this.processes();
    for (const { pid, start } of this.tree) {
      try {
        if (startTime(pid) === start) process.kill(pid, "SIGKILL");
      } catch {}
    }
    for (const group of new Set([this.driver.pid, this.group])) {
      try {
        if (group > 1 && group !== ownGroup) process.kill(-group, "SIGKILL");
      } catch {}
    }
  }

  /** Everything the application has written to standard output so far. */
  output() {
    try {
      return fs.readFileSync(this.stdoutPath, "utf8");
    } catch {
      return "";
    }
  }

  /** Standard output as lines (without the final empty one). */
  outputLines() {
    return this.output().split("\n").filter((line, index, lines) => index < lines.length - 1 || line);
  }

  errors() {
    try {
      return fs.readFileSync(this.stderrPath, "utf8");
    } catch {
      return "";
    }
  }

  /** Waits until the application has ended. */
  waitForEnd(timeoutMs = 15000) {
    return waitFor(() => !this.running(), { timeoutMs, intervalMs: 20, what: "the application to end" });
  }

  /** Waits until standard output contains the text (or matches the pattern). */
  waitForOutput(pattern, timeoutMs = 10000) {
    const matches = (text) => (typeof pattern === "string" ? text.includes(pattern) : pattern.test(text));
    return waitFor(() => matches(this.output()), { timeoutMs, what: `output ${pattern}` });
  }

  /**
   * Waits until the interface has taken its start-up path (it drains the
   * pending-path queue once per page load), then drains what is left, so a
   * test's own frontend_is_ready never races the page for a path.
   */
  async settleHandOff(timeoutMs = 5000) {
    await this.waitForOutput("最终决定加载的空间路径", timeoutMs).catch(() => {});
    return this.invoke("frontend_is_ready");
  }

  /** Runs `script` (a function body; `arguments` holds args) in the page. */
  evaluate(script, args = []) {
    return this.session.execute(script, args);
  }

  /** Runs an async function body in the page and resolves with what it returns. */
  async evaluateAsync(body, args = []) {
    const answer = await this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`,
      args,
    );
    if (!answer.ok) throw new Error(`page script failed: ${answer.error}`);
    return answer.value;
  }

  /**
   * Calls a command over the raw bridge, exactly as the interface's client
   * does. Resolves with { ok: true, value } or { ok: false, error } where error
   * is the plain error text.
   */
  async call(cmd, args = {}) {
    return this.session.executeAsync(
      `const [cmd, args, done] = arguments;
       window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args })).then(
         (reply) => done(reply && typeof reply === "object" && typeof reply.error === "string"
           ? { ok: false, error: reply.error }
           : reply && typeof reply === "object" && typeof reply.text === "string"
           ? { ok: true, value: reply.text }
           : { ok: true, value: typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null }),
         (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
      [cmd, args],
    );
  }

  /** Like call, but resolves with the value and rejects with the error text. */
  async invoke(cmd, args = {}) {
    const answer = await this.call(cmd, args);
    if (!answer.ok) throw new Error(answer.error);
    return answer.value;
  }

  /** The X window of the application (the first one carrying its pid). */
  async windowId() {
    return waitFor(
      async () => {
        const ids = await xdotool("search", "--onlyvisible", "--pid", String(this.pid));
        return ids.split("\n").filter(Boolean)[0];
      },
      { what: "the application window" },
    );
  }

  /** The native window title, as X shows it. */
  async windowTitle() {
    return xdotool("getwindowname", await this.windowId());
  }

  /** { x, y, width, height } of the native window, as X shows it. */
  async windowGeometry() {
    const text = await xdotool("getwindowgeometry", "--shell", await this.windowId());
    const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)`, "m").exec(text)[1]);
    return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
  }

  /** Saves a PNG of the page into the artifacts folder; resolves with its path. */
  async screenshot(name) {
    fs.mkdirSync(artifacts, { recursive: true });
    const file = path.join(artifacts, `${name}.png`);
    fs.writeFileSync(file, Buffer.from(await this.session.screenshot(), "base64"));
    return file;
  }

  /** Saves a PNG of the whole X screen (native dialogs included). */
  async screenshotScreen(name) {
    fs.mkdirSync(artifacts, { recursive: true });
    const file = path.join(artifacts, `${name}.png`);
    const result = await run("/usr/bin/import", ["-window", "root", file]);
    if (result.status !== 0) throw new Error(`import: ${result.stderr}`);
    return file;
  }

  /** Finds a visible top-level window by title (a native dialog, say). */
  async findWindow(title, timeoutMs = 10000) {
    return waitFor(
      async () => (await xdotool("search", "--onlyvisible", "--name", title)).split("\n").filter(Boolean).pop(),
      { timeoutMs, what: `a window named ${title}` },
    );
  }

  /** Sends real key presses (xdotool names: "Return", "Escape", "ctrl+s") to a window. */
  async key(keys, windowId) {
    const target = windowId ?? (await this.windowId());
    await xdotool("windowfocus", "--sync", target);
    await xdotool("key", "--clearmodifiers", ...[keys].flat());
  }

  /** Types text with real key presses into a window. */
  async type(text, windowId) {
    const target = windowId ?? (await this.windowId());
    await xdotool("windowfocus", "--sync", target);
    await xdotool("type", "--delay", "20", text);
  }

  /** Whether the application process is still alive. */
  running() {
    return this.pid !== null && isRunning(this.pid);
  }

  /**
   * Ends the session (the driver closes the window, and the application ends
   * as after its close button), waits for the process to go, stops the driver.
   */
  async close({ timeoutMs = 10000 } = {}) {
    this.processes();
    if (this.session) {
      await this.session.delete().catch(() => {});
      this.session = null;
    }
    if (this.pid !== null) {
      const gone = await waitFor(() => !isRunning(this.pid), { timeoutMs, what: "the application to end" }).catch(
        () => false,
      );
      if (!gone) {
        try {
          process.kill(this.pid, "SIGKILL");
        } catch {}
      }
    }
    // A second close finds the driver gone (ended by a signal, its exitCode stays null).
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      const exited = new Promise((resolve) => this.driver.once("exit", resolve));
      this.driver.kill("SIGTERM");
      await Promise.race([exited, sleep(5000)]);
    }
    // Whatever the test did (a stopped web process, say), nothing of it stays.
    this.kill();
    open.delete(this);
  }
}
