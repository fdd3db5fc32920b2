// The window opens with the interface's page, platform calls go through the
// real bridge with their allow-list refusals, and asset paths fall back.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor } from "./lib/harness.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("the window opens at 800 x 600 with the entry page of the app's own origin", async () => {
  assert.match(await app.session.url(), /^tolvenar:\/\/localhost\//);
  assert.equal(await app.evaluate("return document.getElementById('root') !== null"), true);
  const geometry = await app.windowGeometry();
  assert.deepEqual([geometry.width, geometry.height], [800, 600]);
  await waitFor(() => app.evaluate("return document.getElementById('root').childElementCount > 0"), {
    what: "the interface to mount",
  });
  await app.screenshot("shell-window-opened");
});

test("set_title changes the native window title", async () => {
  const title = "Tolvenar 端到端 ✓";
  assert.equal(await app.invoke("plugin:window|set_title", { label: "main", value: title }), null);
  assert.equal(await app.windowTitle(), title);
  assert.equal(await app.invoke("plugin:window|title", { label: "main" }), title);
});

test("the bridge answers granted calls and refuses the rest with the exact texts", async () => {
  const cases = [
    ["plugin:window|close", { label: "main" }, { ok: false, error: "Command plugin:window|close not allowed by ACL" }],
    ["plugin:fs|read_file", { path: "/etc/passwd" }, { ok: false, error: "Command plugin:fs|read_file not allowed by ACL" }],
    ["plugin:tray|new", {}, { ok: false, error: "plugin tray not found" }],
    ["no_such_command", {}, { ok: false, error: "Command no_such_command not found" }],
    ["plugin:app|version", {}, { ok: true, value: "1.0.4" }],
    ["check_vault_exists", { path: "/definitely/not/here.hvault" }, { ok: true, value: false }],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.call(cmd, args), expected, cmd);
  }
  assert.ok(app.running(), "a refused call leaves the application running");
});

test("a text answer reaches the page as that very text, without a JSON reading", async () => {
  // Built and compared in the page: the driver's own JSON would mend a lone surrogate.
  const answer = await app.evaluateAsync(`
    const ipc = window.webkit.messageHandlers.ipc;
    const call = (cmd, args) => ipc.postMessage(JSON.stringify({ cmd, args }));
    const odd = String.fromCharCode(0, 0x2028, 0x2029, 0xd800, 0x22, 0x5c, 0x0a) + "é中😀";
    const filename = (await call("plugin:path|resolve_directory", { directory: 6 })).text + "/texts.hvault";
    const notes = [{ id: "1", title: "t", content: "<p>" + odd + "</p>" }];
    const content = JSON.stringify(notes);
    await call("save_vault", { filename, password: "pw", content });
    const reply = await call("load_vault", { filename, password: "pw" });
    const sealed = (await call("encrypt_secret", { plaintext: odd.replace(String.fromCharCode(0xd800), ""), key: "k" })).text;
    const opened = await call("decrypt_secret", { ciphertext: sealed, key: "k" });
    return {
      kinds: [typeof reply, Object.keys(reply).join()],
      same: reply.text === content,
      note: JSON.parse(reply.text)[0].content === notes[0].content,
      secret: opened.text === odd.replace(String.fromCharCode(0xd800), ""),
      exists: await call("check_vault_exists", { path: filename }),
    };
  `);
  assert.deepEqual(answer, { kinds: ["object", "text"], same: true, note: true, secret: true, exists: "true" });
});

test("a message nested 300,000 deep is refused and the application lives on", async () => {
  const answer = await app.evaluateAsync(`
    const depth = 300000;
    const text = '{"cmd":"log_to_backend","args":{"message":' + "[".repeat(depth) + "]".repeat(depth) + "}}";
    try {
      return { ok: true, value: await window.webkit.messageHandlers.ipc.postMessage(text) };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  `);
  assert.deepEqual(answer, { ok: false, error: "invalid command message" });
  assert.ok(app.running(), "the application still runs");
  assert.equal(await app.invoke("plugin:app|version"), "1.0.4");
});

test("a save's content beside its message is saved as those very bytes; no other message takes one", async () => {
  const answer = await app.evaluateAsync(`
    const ipc = window.webkit.messageHandlers.ipc;
    const attempt = async (message) => {
      try {
        return { ok: true, value: await ipc.postMessage(message) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    };
    const load = (filename) => ipc.postMessage(JSON.stringify({ cmd: "load_vault", args: { filename, password: "pw" } }));
    const directory = (await ipc.postMessage(JSON.stringify({ cmd: "plugin:path|resolve_directory", args: { directory: 6 } }))).text;
    const filename = directory + "/beside.hvault";
    const save = JSON.stringify({ cmd: "save_vault", args: { filename, password: "pw" } });
    const odd = String.fromCharCode(0, 0x2028, 0x22, 0x5c, 0x0a) + "é中😀";
    const content = JSON.stringify([{ id: "1", title: "t", content: "<p>" + odd + "</p>" }]) + odd;
    const saved = await attempt([save, content]);
    const same = (await load(filename)).text === content;
    const refused = [];
    for (const message of [
      [JSON.stringify({ cmd: "encrypt_secret", args: { key: "k" } }), "x"],
      [JSON.stringify({ cmd: "save_vault", args: { filename, password: "pw", content: "[]" } }), "[]"],
      [save, "[]", "[]"],
      [save],
      [save, 5],
      [5, "[]"],
      [save, "[" + String.fromCharCode(0xd800) + "]"],
      { cmd: "save_vault", args: { filename, password: "pw", content: "[]" } },
      7,
    ]) {
      refused.push(await attempt(message));
    }
    return { saved, same, refused, unchanged: (await load(filename)).text === content };
  `);
  const invalid = { ok: false, error: "invalid command message" };
  assert.deepEqual(answer, { saved: { ok: true, value: "true" }, same: true, refused: Array(9).fill(invalid), unchanged: true });
  assert.ok(app.running(), "the application still runs");
});

test("a name with a NUL is answered whole, as sent", async () => {
  assert.deepEqual(await app.call("x\u0000y"), { ok: false, error: "Command x\u0000y not found" });
  assert.deepEqual(await app.call("plugin:window\u0000|title"), {
    ok: false,
    error: "Command plugin:window\u0000|title not allowed by ACL",
  });
});

test("an asset path with no file is answered with the entry page", async () => {
  const answers = await app.evaluateAsync(`
    const read = async (path) => {
      const response = await fetch(path);
      return { status: response.status, type: response.headers.get("content-type"), text: await response.text() };
    };
    return { entry: await read("/index.html"), unknown: await read("/no/such/page"), nested: await read("/notes/42") };
  `);
  assert.match(answers.entry.type, /^text\/html/);
  assert.match(answers.entry.text, /<div id="root">/);
  for (const answer of [answers.unknown, answers.nested]) {
    assert.equal(answer.status, 200);
    assert.match(answer.type, /^text\/html/);
    assert.equal(answer.text, answers.entry.text);
  }
});
