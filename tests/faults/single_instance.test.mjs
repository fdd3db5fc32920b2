// The single-instance socket under load and in odd states, against the real
// application under Xvfb (tests/stages/60-single-instance-load.sh starts the
// display and runs this file).
//
// - Many second launches at once: every one ends with status 0 and every
//   path reaches the first instance's queue exactly once, none lost, none
//   invented (drained with frontend_is_ready, as the interface does).
// - A client that connects and sends nothing holds up no later launch, and
//   the first instance closes it in the end.
// - A client that sends far more than any launch is cut off at the message
//   bound, with the first instance's memory kept small.
// - A real launch whose message passes that bound ends with a line on
//   standard error and status 101, opening no window beside the first; with
//   no first instance it starts as usual.
// - A stale socket file left by a crashed instance is removed by the next
//   launch, which becomes the first instance and receives later launches.
// - A socket file owned by another user is neither spoken to nor removed:
//   the launch runs on its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { binary, launch, makeHome, sleep, startApp, startDirectly, waitFor } from "../e2e/lib/harness.mjs";

const SOCKET = "/tmp/org_tolvenar_app_si.sock";
const LAUNCHES = Number(process.env.SINGLE_INSTANCE_LAUNCHES ?? 200);

// The interface drains the queue once when its page loads; wait for that so
// the test's own drains are the only ones left.
async function settled(app) {
  await waitFor(() => app.output().includes("最终决定加载的空间路径"), { timeoutMs: 5000 }).catch(() => {});
  await app.invoke("frontend_is_ready");
}

// Drains until `count` paths have come or nothing new arrives for a while.
async function drain(app, count, quietMs = 1500) {
  const paths = [];
  let lastArrival = Date.now();
  while (Date.now() - lastArrival < quietMs) {
    const batch = await app.invoke("frontend_is_ready");
    if (batch.length) {
      paths.push(...batch);
      lastArrival = Date.now();
    }
    if (paths.length >= count) {
      await sleep(300);
      paths.push(...(await app.invoke("frontend_is_ready")));
      break;
    }
    await sleep(50);
  }
  return paths;
}

test(`${LAUNCHES} second launches at once are all handed over, none lost and none invented`, async (t) => {
  const dirs = makeHome("single-instance-load");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await settled(app);

  const paths = Array.from({ length: LAUNCHES }, (_, index) => path.join(dirs.documents, `load ${index} 笔记.hvault`));
  const started = Date.now();
  const results = await Promise.all(
    paths.map((vault, index) => launch(["--ignored", `other-${index}.txt`, vault], { dirs, timeoutMs: 120000 })),
  );
  const seconds = (Date.now() - started) / 1000;
  const failed = results.map((result, index) => [index, result]).filter(([, result]) => result.status !== 0);
  assert.equal(failed.length, 0, `launches that did not end with status 0: ${failed.map(([i, r]) => `${i}:${r.status}/${r.signal} ${r.stderr}`).slice(0, 5).join("; ")}`);

  const drained = await drain(app, LAUNCHES);
  const missing = paths.filter((vault) => !drained.includes(vault));
  const invented = drained.filter((vault) => !paths.includes(vault));
  const repeated = drained.length - new Set(drained).size;
  assert.deepEqual({ missing, invented, repeated }, { missing: [], invented: [], repeated: 0 });
  assert.ok(app.running(), "the first instance still runs");
  console.log(`single instance: ${LAUNCHES} parallel second launches in ${seconds.toFixed(1)} s, all status 0, ` +
    `${drained.length} paths drained, 0 lost, 0 invented`);
});

test("a client that connects and sends nothing holds up no later launch", async (t) => {
  const dirs = makeHome("single-instance-silent");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await settled(app);

  const silent = net.connect(SOCKET);
  t.after(() => silent.destroy());
  await new Promise((resolve, reject) => silent.on("connect", resolve).on("error", reject));
  const closed = new Promise((resolve) => silent.on("close", resolve));

  const vault = path.join(dirs.documents, "after silent.hvault");
  const started = Date.now();
  const second = await launch([vault], { dirs });
  assert.equal(second.status, 0, second.stderr);
  assert.deepEqual(await drain(app, 1, 1000), [vault]);
  const seconds = (Date.now() - started) / 1000;
  assert.ok(seconds < 2.5, `the launch took ${seconds} s to arrive behind a silent client`);

  const dropped = await Promise.race([closed.then(() => true), sleep(8000).then(() => false)]);
  assert.ok(dropped, "the first instance closes the silent connection");
  assert.ok(app.running(), "the first instance still runs");
});

/** The peak resident memory of a process, in KiB. */
function peakMemoryKib(pid) {
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

test("a client that sends far more than a launch is cut off, and the first instance's memory stays small", async (t) => {
  const dirs = makeHome("single-instance-flood");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await settled(app);
  const peakBefore = peakMemoryKib(app.pid);

  const flood = 256 * 1024 * 1024;
  const chunk = Buffer.alloc(1024 * 1024, "a");
  const client = net.connect(SOCKET);
  t.after(() => client.destroy());
  const sent = await new Promise((resolve, reject) => {
    let written = 0;
    const pump = () => {
      while (written < flood) {
        written += chunk.length;
        if (!client.write(chunk)) return void client.once("drain", pump);
      }
      client.end();
    };
    client.on("connect", pump);
    client.on("error", (error) => (error.code === "EPIPE" || error.code === "ECONNRESET" ? resolve(written) : reject(error)));
    client.on("close", () => resolve(written));
  });
  assert.ok(sent < 16 * 1024 * 1024, `the first instance read ${sent} bytes before it closed the connection`);
  const grown = peakMemoryKib(app.pid) - peakBefore;
  assert.ok(grown < 32 * 1024, `the first instance's peak memory grew by ${grown} KiB`);

  const vault = path.join(dirs.documents, "after flood.hvault");
  const second = await launch([vault], { dirs });
  assert.equal(second.status, 0, second.stderr);
  assert.deepEqual(await drain(app, 1), [vault]);
});

// About 1.6 MiB of arguments, past the socket's 1 MiB bound: one argument may
// hold at most 128 KiB, so thirteen of 128,000 bytes, then a vault path.
function bulkyArguments(dirs) {
  const filler = Array.from({ length: 13 }, (_, index) => `filler-${index}-`.padEnd(128000, "x"));
  return [...filler, path.join(dirs.documents, "bulky.hvault")];
}

test("a second launch past the message bound says so on standard error and opens no window", async (t) => {
  const dirs = makeHome("single-instance-bulky");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await settled(app);

  const bulky = await launch(bulkyArguments(dirs), { dirs });
  assert.equal(bulky.status, 101, `status ${bulky.status}/${bulky.signal}: ${bulky.stderr.slice(0, 300)}`);
  assert.match(bulky.stderr, /^cannot hand this launch to the running instance: its working directory and arguments come to \d+ bytes, more than the 1048576 it takes\n$/);
  // No page of its own: the interface's lines would say so.
  assert.equal(bulky.stdout, "");
  assert.deepEqual(await app.invoke("frontend_is_ready"), []);

  const vault = path.join(dirs.documents, "after bulky.hvault");
  const later = await launch([vault], { dirs });
  assert.equal(later.status, 0, later.stderr);
  assert.deepEqual(await drain(app, 1), [vault]);
});

test("a launch past the message bound with no first instance starts as usual", async (t) => {
  const dirs = makeHome("single-instance-bulky-first");
  const args = bulkyArguments(dirs);
  const { output } = startDirectly(t, binary, args, { dirs });

  // Its page loads and takes the path from its own arguments.
  await waitFor(() => output().includes("最终决定加载的空间路径"), { what: `the page to load: ${output().slice(0, 300)}` });
  assert.ok(output().includes(`[Backend Boot] 拿到冷启动参数: ${args.at(-1)}`), output().slice(0, 300));
  const vault = path.join(dirs.documents, "to the bulky one.hvault");
  const later = await launch([vault], { dirs });
  assert.equal(later.status, 0, later.stderr);
  await waitFor(() => output().includes(`[Backend SingleInstance] 收到新实例参数: ${vault}`), { what: "the later launch to arrive" });
});

// Leaves a socket file with nobody listening, as a crashed instance does.
async function makeStaleSocket() {
  fs.rmSync(SOCKET, { force: true });
  const child = spawn(process.execPath, ["-e", `
    const net = require("node:net");
    const server = net.createServer().listen(${JSON.stringify(SOCKET)}, () => process.kill(process.pid, "SIGKILL"));
  `]);
  await new Promise((resolve) => child.on("exit", resolve));
  assert.ok(fs.lstatSync(SOCKET).isSocket(), "a stale socket file is in place");
}

test("a stale socket file is replaced by the next launch, which then serves later launches", async (t) => {
  await makeStaleSocket();
  const refused = await new Promise((resolve) => {
    net.connect(SOCKET).on("error", (error) => resolve(error.code)).on("connect", () => resolve("connected"));
  });
  assert.equal(refused, "ECONNREFUSED");

  const dirs = makeHome("single-instance-stale");
  const app = await startApp({ dirs });
  t.after(() => app.close());
  await settled(app);

  const vault = path.join(dirs.documents, "after stale.hvault");
  const second = await launch([vault], { dirs });
  assert.equal(second.status, 0, second.stderr);
  assert.deepEqual(await drain(app, 1), [vault]);
});

const otherUser = process.getuid() === 0 ? 65534 : null;

test("a socket file of another user is neither spoken to nor removed", { skip: otherUser === null && "needs root to act as another user" }, async (t) => {
  fs.rmSync(SOCKET, { force: true });
  // Another user's listener at the socket path, recording every connection.
  const record = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "tolvenar-other-")), "connections");
  fs.chmodSync(path.dirname(record), 0o777);
  const listener = spawn("setpriv", [`--reuid=${otherUser}`, `--regid=${otherUser}`, "--clear-groups", process.execPath, "-e", `
    const fs = require("node:fs");
    const net = require("node:net");
    net.createServer((socket) => { fs.appendFileSync(${JSON.stringify(record)}, "connection\\n"); socket.destroy(); })
      .listen(${JSON.stringify(SOCKET)}, () => fs.writeFileSync(${JSON.stringify(record)}, ""));
  `], { stdio: "inherit" });
  t.after(() => { listener.kill("SIGKILL"); fs.rmSync(SOCKET, { force: true }); });
  await waitFor(() => fs.existsSync(record), { what: "the other user's listener" });
  assert.equal(fs.lstatSync(SOCKET).uid, otherUser);

  const dirs = makeHome("single-instance-other-user");
  const app = await startApp({ dirs, args: [path.join(dirs.documents, "mine.hvault")] });
  t.after(() => app.close());
  await settled(app);

  assert.ok(app.running(), "the launch runs on its own");
  assert.equal(fs.lstatSync(SOCKET).uid, otherUser, "the other user's socket file is left in place");
  assert.equal(fs.readFileSync(record, "utf8"), "", "nothing was sent to the other user's listener");
});
