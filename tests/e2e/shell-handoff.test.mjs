// Vault paths handed to the running instance: cold-start arguments and
// second launches, with the diagnostic lines of the first instance.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, makeHome, run, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { waitForUnlockScreen } from "./lib/interface.mjs";
import { createSpace, loadVaultWithTool, nativeDialog, typeInEditor } from "./lib/notes.mjs";

test("a second launch with a vault path is handed to the running instance", async (t) => {
  const dirs = makeHome("second-launch");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.settleHandOff();

  // A real vault file, written by the application itself.
  const vault = path.join(dirs.documents, "second launch 笔记.hvault");
  assert.equal(await app.invoke("save_vault", { filename: vault, password: "pw", content: "[]" }), true);
  assert.ok(fs.statSync(vault).size > 3);

  const second = await launch([vault, path.join(dirs.documents, "later.hvault")], { dirs });
  assert.equal(second.status, 0, second.stderr);
  assert.equal(second.stdout, "");

  await app.waitForOutput(`[Backend] 准备将路径交接给前端... ${vault}`);
  const lines = app.outputLines();
  const first = lines.indexOf(`[Backend SingleInstance] 收到新实例参数: ${vault}`);
  assert.ok(first >= 0, lines.join("\n"));
  assert.equal(lines[first + 1], `[Backend] 准备将路径交接给前端... ${vault}`);
  assert.ok(!app.output().includes("later.hvault"), "only the first vault argument is handed over");

  assert.deepEqual(await app.invoke("frontend_is_ready"), [vault]);
  assert.deepEqual(await app.invoke("frontend_is_ready"), []);
  assert.ok(app.running());
});

test("a second launch hands a relative path over unresolved, and one without a vault path prints and queues nothing", async (t) => {
  const dirs = makeHome("second-relative");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.settleHandOff();
  const elsewhere = fs.mkdtempSync(path.join(dirs.home, "elsewhere-"));

  const plain = await launch(["notes.txt", "--flag"], { dirs, cwd: elsewhere });
  assert.equal(plain.status, 0, plain.stderr);
  const relative = await launch(["sub/rel.hvault"], { dirs, cwd: elsewhere });
  assert.equal(relative.status, 0, relative.stderr);

  await app.waitForOutput("[Backend SingleInstance] 收到新实例参数: sub/rel.hvault");
  await sleep(200);
  assert.ok(!app.output().includes("notes.txt"));
  assert.deepEqual(await app.invoke("frontend_is_ready"), ["sub/rel.hvault"]);
});

/** What X and the window manager say of a window: its map state, whether it is iconic, who has the focus. */
async function windowShown(id) {
  const info = await run("xwininfo", ["-id", id]);
  const state = await run("xprop", ["-id", id, "WM_STATE"]);
  const active = await run("xdotool", ["getactivewindow"]);
  const focus = await run("xdotool", ["getwindowfocus"]);
  return {
    viewable: /Map State: IsViewable/.test(info.stdout),
    iconic: /window state: Iconic/.test(state.stdout),
    active: active.stdout.trim() === id,
    focused: focus.stdout.trim() === id,
  };
}

const withoutWindowManager = process.env.TOLVENAR_E2E_WM === "none" && "minimising needs a window manager";

test("a second launch brings a hidden window back with the focus, printing nothing without a vault path", { skip: withoutWindowManager }, async (t) => {
  const dirs = makeHome("second-launch-hidden");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await app.settleHandOff();
  // Taken while the window is visible: a hidden window is not found by search.
  const id = await app.windowId();
  const shown = { viewable: true, iconic: false, active: true, focused: true };
  const hide = async () => {
    await app.key("ctrl+h");
    await waitFor(async () => (await windowShown(id)).iconic && !(await windowShown(id)).viewable, {
      what: "Hide to minimise the window",
    });
  };

  await hide();
  const before = app.output();
  const plain = await launch([], { dirs });
  assert.equal(plain.status, 0, plain.stderr);
  assert.equal(plain.stdout, "");
  await waitFor(async () => JSON.stringify(await windowShown(id)) === JSON.stringify(shown), {
    what: "the window to be viewable and focused",
    timeoutMs: 5000,
  }).catch(async (error) => {
    await app.screenshotScreen("shell-handoff-still-hidden");
    throw new Error(`${error.message}: ${JSON.stringify(await windowShown(id))}`);
  });
  await sleep(300);
  // Nothing printed: no hand-off line and, as no page saw a broadcast, no listener line.
  assert.equal(app.output(), before);
  assert.deepEqual(await app.invoke("frontend_is_ready"), []);

  // A vault path comes back the same way, after its lines.
  await hide();
  const vault = path.join(dirs.documents, "while hidden.hvault");
  const opened = await launch([vault], { dirs });
  assert.equal(opened.status, 0, opened.stderr);
  await app.waitForOutput(`[Backend] 准备将路径交接给前端... ${vault}`);
  await waitFor(async () => JSON.stringify(await windowShown(id)) === JSON.stringify(shown), {
    what: "the window to come back for a vault path",
    timeoutMs: 5000,
  });
  assert.deepEqual(await app.invoke("frontend_is_ready"), [vault]);
});

/** The visible windows with exactly this title. */
async function windowsNamed(title) {
  const found = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
  return found.stdout.split("\n").filter(Boolean);
}

test("twenty files handed over while the unsaved question is open ask once, and Save & Switch takes the last", async (t) => {
  const dirs = makeHome("second-launch-one-question");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, "pw one question");
  await typeInEditor(app, "Not saved yet");

  const paths = Array.from({ length: 20 }, (_, index) => path.join(dirs.documents, `opened ${index + 1}.hvault`));
  for (const vault of paths) assert.equal((await launch([vault], { dirs })).status, 0);
  const question = await nativeDialog(app, "Tolvenar - Unsaved Changes");
  // Every broadcast has reached the page while the question stays open.
  await waitFor(() => paths.every((vault) => app.output().includes(`监听器捕获到 Backend 广播的路径: ${vault}`)), {
    what: "every hand-off to reach the page",
  });
  await sleep(500);
  await app.screenshotScreen("shell-handoff-one-question");
  assert.equal((await windowsNamed("Tolvenar - Unsaved Changes")).length, 1);

  await app.key("Return", question);
  await waitForUnlockScreen(app, { create: true });
  await sleep(500);
  assert.deepEqual(await windowsNamed("Tolvenar - Unsaved Changes"), [], "no second question");
  const saved = await loadVaultWithTool(path.join(dirs.documents, "Tolvenar.hvault"), "pw one question");
  assert.match(JSON.stringify(saved), /Not saved yet/);

  // The next screen is the last file's: missing, it is made by the create screen.
  await createSpace(app, "pw last");
  await waitFor(() => fs.existsSync(paths.at(-1)), { what: "the last file to be written" });
  assert.deepEqual(paths.filter((vault) => fs.existsSync(vault)), [paths.at(-1)]);
});

test("vault paths among the launch arguments are printed at start, in order", async (t) => {
  const dirs = makeHome("cold-start");
  const app = await startApp({ dirs, args: ["first.hvault", "skip.HVAULT", "/tmp/second.hvault"] });
  t.after(() => app.close());
  await app.waitForOutput("[Backend Boot] 拿到冷启动参数: /tmp/second.hvault");
  const boot = app.outputLines().filter((line) => line.startsWith("[Backend Boot]"));
  assert.deepEqual(boot, [
    "[Backend Boot] 拿到冷启动参数: first.hvault",
    "[Backend Boot] 拿到冷启动参数: /tmp/second.hvault",
  ]);
});
