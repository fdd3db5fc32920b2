// The desktop session ends (log-out, shutdown, a closed terminal, Ctrl+C):
// the process gets SIGTERM, SIGHUP or SIGINT, often every process of the
// application at once, the web engine's too. An edit typed with real keys and
// not yet saved is written first, without a question; a file changed by
// another program is never written over; a hung page, a second signal and a
// locked space end the process without waiting. Standard error says what was
// not written, and only that.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, waitForUnlockScreen } from "./lib/interface.mjs";
import {
  createSpace,
  loadVaultWithTool,
  nativeDialog,
  saveVaultWithTool,
  typeInEditorWithRealKeys,
  unlockSpace,
} from "./lib/notes.mjs";

const PASSWORD = "session end 3";

/** Waits for the application to end; answers how long it took from `since`. */
async function ended(app, since, timeoutMs = 15000) {
  await app.waitForEnd(timeoutMs);
  return Date.now() - since;
}

// "At once" is well inside the 10 s bound that a waiting end takes; the
// margin is for a loaded machine, whose teardown alone can take seconds.
const AT_ONCE_MS = 5000;

/** Sends the signal and answers how long the process took to end. */
function endWith(app, signal, timeoutMs = 15000) {
  const sent = Date.now();
  process.kill(app.pid, signal);
  return ended(app, sent, timeoutMs);
}

/** The signal to every process of the application at once, as a session's end sends it. */
function signalEveryProcess(app, signal) {
  const processes = app.processes();
  assert.ok(processes.length >= 2, `the application and the web engine's processes: ${processes}`);
  for (const pid of processes) process.kill(pid, signal);
}

const savedText = async (vault) => JSON.stringify(await loadVaultWithTool(vault, PASSWORD));

/** The page's own process, a child of the application. */
function webProcessOf(app) {
  for (const task of fs.readdirSync(`/proc/${app.pid}/task`)) {
    const children = fs.readFileSync(`/proc/${app.pid}/task/${task}/children`, "utf8").trim().split(/\s+/);
    for (const child of children.filter(Boolean)) {
      if (fs.readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) return Number(child);
    }
  }
  throw new Error("no web process");
}

async function unlockedWithEdit(dirs, text, create = false, start = {}) {
  const app = await startApp({ dirs, ...start });
  if (create) await createSpace(app, PASSWORD);
  else await unlockSpace(app, PASSWORD);
  await typeInEditorWithRealKeys(app, text);
  return app;
}

test("each of SIGTERM, SIGHUP and SIGINT writes an edit typed just before, then ends the process", async (t) => {
  const dirs = makeHome("session-end");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  for (const [index, signal] of ["SIGTERM", "SIGHUP", "SIGINT"].entries()) {
    const app = await unlockedWithEdit(dirs, ` ${signal} edit`, index === 0);
    t.after(() => app.close());
    // At once: the editor has not reported the edit yet.
    await endWith(app, signal);
    assert.match(await savedText(vault), new RegExp(`${signal} edit`), `${signal}: the file holds the edit`);
    assert.equal(app.errors().includes("Ending without saving"), false, app.errors());
  }
});

test("the signals a session's end really sends write the edit once: Ctrl+C, a closed terminal, every process at once", async (t) => {
  const dirs = makeHome("session-end-group");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const ways = [
    // Typed in the terminal that started it: SIGINT to the whole foreground
    // job, the web engine's processes with it. The terminal is closed after.
    ["Ctrl+C in its terminal", { terminal: true }, (app) => app.terminal.interrupt(), (app) => app.terminal.close()],
    // The shell hangs up its job, and the kernel the job again as the shell goes.
    ["its terminal closed", { terminal: true }, (app) => app.terminal.close()],
    // A desktop's shutdown stops the session: SIGTERM to every process, SIGHUP right after.
    ["SIGTERM to every process", {}, (app) => signalEveryProcess(app, "SIGTERM")],
    [
      "SIGTERM, then SIGHUP 5 ms later, to every process",
      {},
      async (app) => {
        signalEveryProcess(app, "SIGTERM");
        await sleep(5);
        signalEveryProcess(app, "SIGHUP");
      },
    ],
  ];
  for (const [index, [name, start, end, after]] of ways.entries()) {
    const text = ` edit ${index}`;
    const app = await unlockedWithEdit(dirs, text, index === 0, start);
    t.after(() => app.close());
    const sent = Date.now();
    await end(app);
    await ended(app, sent);
    await after?.(app);
    assert.match(await savedText(vault), new RegExp(text), `${name}: the file holds the edit`);
    assert.doesNotMatch(app.errors(), /Ending/, `${name}: nothing to say on standard error`);
  }
});

const THEIRS = [{ id: "42", title: "Theirs", content: "<p>Theirs</p>" }];

/** A new space whose file another program then wrote, with "Mine" typed in the window. */
async function mineOverTheirs(t, name) {
  const dirs = makeHome(name);
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await saveVaultWithTool(vault, PASSWORD, THEIRS);
  await typeInEditorWithRealKeys(app, "Mine");
  return { app, vault };
}

async function assertTheirsKept(app, vault) {
  assert.deepEqual(await loadVaultWithTool(vault, PASSWORD), THEIRS);
  assert.match(app.errors(), /Ending without saving: the space file was changed by another program/);
}

test("a file another program changed is not written over; standard error says so", async (t) => {
  const { app, vault } = await mineOverTheirs(t, "session-end-changed");
  await endWith(app, "SIGTERM");
  await assertTheirsKept(app, vault);
});

test("a signal while the question about another program's changes is open keeps their file and says so at once", async (t) => {
  const { app, vault } = await mineOverTheirs(t, "session-end-question");
  await app.key("ctrl+s");
  await nativeDialog(app, "Tolvenar - Space Changed on Disk");
  assert.ok((await endWith(app, "SIGTERM")) < AT_ONCE_MS, "not held by the open question");
  await assertTheirsKept(app, vault);
  assert.doesNotMatch(app.errors(), /within 10 seconds/);
});

// A large space: its write holds the main thread long enough to act during it.
const BIG_NOTE = { id: "1", title: "Big", content: `<p>${"x".repeat(120_000_000)}</p>` };

/** A home whose space holds a small note (shown) and a 120 MB one. */
async function homeWithLargeSpace(name) {
  const dirs = makeHome(name);
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  await saveVaultWithTool(vault, PASSWORD, [{ id: "2", title: "Small", content: "<p>Small</p>" }, BIG_NOTE]);
  return { dirs, vault };
}

/** Resolves once the application has begun writing the vault (its side file is there). */
function writeBegins(vault, then) {
  return new Promise((resolve) => {
    const side = `.${path.basename(vault)}.tmp-`;
    const watcher = fs.watch(path.dirname(vault), (type, name) => {
      if (!name?.startsWith(side)) return;
      watcher.close();
      then();
      resolve();
    });
  });
}

const smallNote = async (vault) => (await loadVaultWithTool(vault, PASSWORD)).find((note) => note.id === "2").content;

test("a second signal after the notes were written says they were saved", async (t) => {
  const { dirs, vault } = await homeWithLargeSpace("session-end-written");
  const app = await unlockedWithEdit(dirs, " written", false);
  t.after(() => app.close());
  const page = webProcessOf(app);
  const { ino } = fs.statSync(vault);
  // The page is held once its write has begun: the write ends, but its
  // answer cannot come before the second signal.
  const writing = writeBegins(vault, () => process.kill(page, "SIGSTOP"));
  process.kill(app.pid, "SIGTERM");
  await writing;
  await waitFor(() => fs.statSync(vault).ino !== ino, { timeoutMs: 20000, what: "the write to end" });
  await endWith(app, "SIGTERM");
  assert.match(await smallNote(vault), /Small written/);
  assert.equal(app.errors().trim(), "Ending at a second signal, after the unsaved notes were saved.");
});

test("a write that outlasts the 10 s bound is waited for, and nothing untrue is said", async (t) => {
  const { dirs, vault } = await homeWithLargeSpace("session-end-slow-write");
  const app = await unlockedWithEdit(dirs, " slow", false);
  t.after(() => app.close());
  // The write is held 11 s, as a slow disk would hold it.
  const writing = writeBegins(vault, () => process.kill(app.pid, "SIGSTOP"));
  const sent = Date.now();
  process.kill(app.pid, "SIGTERM");
  await writing;
  await sleep(11000);
  process.kill(app.pid, "SIGCONT");
  const took = await ended(app, sent, 30000);
  assert.ok(took > 11000, `ended ${took} ms after the signal`);
  assert.match(await smallNote(vault), /Small slow/);
  assert.doesNotMatch(app.errors(), /Ending/);
});

test("a page that does not answer holds the end 10 s at most, and a second signal ends it at once", async (t) => {
  const dirs = makeHome("session-end-hung");
  for (const second of [false, true]) {
    const app = await unlockedWithEdit(dirs, " never written", !second);
    const page = webProcessOf(app);
    t.after(async () => {
      // Stopped, the page's process would outlive the application.
      try {
        process.kill(page, "SIGKILL");
      } catch {}
      await app.close({ timeoutMs: 1000 });
    });
    process.kill(page, "SIGSTOP");
    if (second) {
      process.kill(app.pid, "SIGTERM");
      await sleep(2000);
      assert.ok(app.running(), "waiting for the page");
      const took = await endWith(app, "SIGTERM");
      assert.ok(took < AT_ONCE_MS, `ended ${took} ms after the second signal`);
      assert.match(app.errors(), /a second signal arrived/);
    } else {
      const took = await endWith(app, "SIGTERM", 20000);
      assert.ok(took >= 9500 && took < 10000 + AT_ONCE_MS, `ended ${took} ms after the signal`);
      assert.match(app.errors(), /could not be saved within 10 seconds/);
    }
  }
});

test("a locked space, or one without unsaved changes, ends at once", async (t) => {
  const dirs = makeHome("session-end-locked");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const first = await startApp({ dirs });
  t.after(() => first.close());
  await createSpace(first, PASSWORD);
  const written = fs.statSync(vault).mtimeMs;
  assert.ok((await endWith(first, "SIGTERM")) < AT_ONCE_MS);

  const second = await startApp({ dirs });
  t.after(() => second.close());
  await unlockSpace(second, PASSWORD);
  await clickButton(second, "Lock");
  await waitForUnlockScreen(second, { create: false });
  assert.ok((await endWith(second, "SIGTERM")) < AT_ONCE_MS);
  assert.equal(fs.statSync(vault).mtimeMs, written, "nothing written");
  assert.equal(second.errors().includes("Ending without saving"), false);
});
