// Helpers shared by every end-to-end test: a temporary HOME, the real
// application driven through WebKitWebDriver, the raw command bridge, the
// native window seen through X (title, geometry, screenshots, real input).
// See ../README.md.
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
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

// Applications still open when the test process ends (a test that threw
// before its clean-up, say) are ended with it, so that no window lingers to
// take the next file's launches over the single-instance socket.
const open = new Set();
process.on("exit", () => {
  for (const app of open) {
    for (const pid of [app.pid, app.driver.pid]) {
      try {
        if (pid) process.kill(pid, "SIGKILL");
      } catch {}
    }
  }
});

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

async function xdotool(...args) {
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

function processState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
  } catch {
    return null;
  }
}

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
export async function startApp({ dirs = makeHome(), args = [], env = {}, cwd } = {}) {
  const port = await freePort();
  const stdoutPath = path.join(dirs.home, "app.stdout");
  const stderrPath = path.join(dirs.home, "app.stderr");
  const pidPath = path.join(dirs.home, "app.pid");
  for (const file of [stdoutPath, stderrPath, pidPath]) fs.rmSync(file, { force: true });
  const driverLog = fs.openSync(path.join(dirs.home, "driver.log"), "a");
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    cwd: cwd ?? dirs.home,
    env: environmentFor(dirs, {
      TOLVENAR_E2E_BINARY: binary,
      ...env,
      TOLVENAR_E2E_STDOUT: stdoutPath,
      TOLVENAR_E2E_STDERR: stderrPath,
      TOLVENAR_E2E_PIDFILE: pidPath,
    }),
    stdio: ["ignore", driverLog, driverLog],
  });
  fs.closeSync(driverLog);
  const app = new App({ dirs, driver, port, stdoutPath, stderrPath, pidPath });
  open.add(app);
  try {
    await waitForDriver(port);
    const created = Session.create(port, {
      alwaysMatch: { "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation", ...args] } },
    });
    app.session = await Promise.race([created, endedEarly(pidPath, created)]);
    app.pid = Number(fs.readFileSync(pidPath, "utf8").trim());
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

/** Launches the binary directly (no driver), as a second launch would be. */
export function launch(args, { dirs, cwd, env = {}, timeoutMs = 20000 } = {}) {
  return run(binary, args, { cwd: cwd ?? dirs.home, env: environmentFor(dirs, env), timeout: timeoutMs });
}

export class App {
  constructor({ dirs, driver, port, stdoutPath, stderrPath, pidPath }) {
    Object.assign(this, { dirs, driver, port, stdoutPath, stderrPath, pidPath });
    this.session = null;
    this.pid = null;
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
      this.driver.kill("SIGTERM");
      await new Promise((resolve) => this.driver.once("exit", resolve));
    }
    open.delete(this);
  }
}
