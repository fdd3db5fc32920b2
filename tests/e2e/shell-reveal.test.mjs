// The URL opener's reveal_item_in_dir asks the desktop's file manager, over
// the session bus, to show the file; here the bus is a private one with no
// file manager on it, and a monitor records what was asked.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";

let app;
let bus;
let monitor;
let monitored = "";
let dirs;

before(async () => {
  const daemon = spawnSync("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"], { encoding: "utf8" });
  assert.equal(daemon.status, 0, daemon.stderr);
  const [address, pid] = daemon.stdout.trim().split("\n");
  bus = { address, pid: Number(pid) };
  monitor = spawn("dbus-monitor", ["--address", address, "interface='org.freedesktop.FileManager1'"]);
  monitor.stdout.on("data", (chunk) => (monitored += chunk));
  await waitFor(() => monitored.includes("NameAcquired"), { what: "the bus monitor" });
  dirs = makeHome("shell-reveal");
  app = await startApp({ dirs, env: { DBUS_SESSION_BUS_ADDRESS: address } });
});

after(async () => {
  await app?.close();
  monitor?.kill();
  if (bus) process.kill(bus.pid);
});

test("reveal_item_in_dir asks the file manager to show an existing file, and refuses a missing one", async () => {
  const vault = path.join(dirs.documents, "shown 笔记.hvault");
  fs.writeFileSync(vault, "v1:");
  const answer = await app.call("plugin:opener|reveal_item_in_dir", { path: vault });
  // No file manager runs on this bus: the bus's own refusal is the answer.
  assert.equal(answer.ok, false);
  assert.match(answer.error, /org\.freedesktop\.FileManager1/);
  await waitFor(() => monitored.includes("member=ShowItems"), { what: "the ShowItems call" });
  assert.ok(monitored.includes(`string "file://${encodeURI(vault)}"`), monitored);

  assert.deepEqual(await app.call("plugin:opener|reveal_item_in_dir", { path: path.join(dirs.documents, "missing.hvault") }), {
    ok: false,
    error: "No such file or directory (os error 2)",
  });
  assert.deepEqual(await app.call("plugin:opener|reveal_item_in_dir", {}), {
    ok: false,
    error: "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key path",
  });
  assert.equal(monitored.split("member=ShowItems").length - 1, 1, "only the existing file was asked for");
});
