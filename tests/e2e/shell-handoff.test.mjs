// Vault paths handed to the running instance: cold-start arguments and
// second launches, with the diagnostic lines of the first instance.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, makeHome, sleep, startApp } from "./lib/harness.mjs";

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

test("a second launch hands a relative path over unresolved, and one without a vault path does nothing", async (t) => {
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
