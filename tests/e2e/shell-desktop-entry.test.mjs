// Opening a vault file from the desktop: the installed desktop entry and MIME
// type start the program with the file, and the running instance takes it;
// the Debian package carries those files, and its launcher finds its window
// program where the package puts it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { binary, environmentFor, makeHome, run, startApp, startDirectly, waitFor } from "./lib/harness.mjs";

const buildTree = path.dirname(binary);

test("a vault file opened through the desktop entry reaches the running instance", {
  skip: !fs.existsSync(path.join(buildTree, "CMakeCache.txt")) && "the binary is not in a build tree",
}, async (t) => {
  const app = await startApp();
  t.after(() => app.close());
  await app.settleHandOff();
  const prefix = path.join(app.dirs.home, "prefix");
  const installed = await run("cmake", ["--install", buildTree, "--prefix", prefix]);
  assert.equal(installed.status, 0, installed.stderr);

  const vault = path.join(app.dirs.documents, "from the desktop.hvault");
  assert.equal(await app.invoke("save_vault", { filename: vault, password: "pw", content: "[]" }), true);
  const desktop = environmentFor(app.dirs, {
    PATH: `${path.join(prefix, "bin")}:${process.env.PATH}`,
    XDG_DATA_DIRS: `${path.join(prefix, "share")}:/usr/share`,
  });

  const type = await run("gio", ["info", "-a", "standard::content-type", vault], { env: desktop });
  assert.match(type.stdout, /standard::content-type: application\/x-tolvenar-vault/);
  const opened = await run("gio", ["open", vault], { env: desktop });
  assert.equal(opened.status, 0, opened.stderr);

  await app.waitForOutput(`[Backend] 准备将路径交接给前端... ${vault}`);
  assert.ok(app.output().includes(`[Backend SingleInstance] 收到新实例参数: ${vault}`));
  // The page was listening, so the broadcast reached it as well as the queue.
  await app.waitForOutput(`监听器捕获到 Backend 广播的路径: ${vault}`);
  assert.deepEqual(await app.invoke("frontend_is_ready"), [vault]);
});

test("the Debian package carries the desktop files and recommends a CJK font", {
  skip: !fs.existsSync(path.join(buildTree, "CPackConfig.cmake")) && "the binary is not in a build tree",
}, async (t) => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "tolvenar-package-"));
  t.after(() => fs.rmSync(out, { recursive: true, force: true }));
  const packed = await run("cpack", ["--config", path.join(buildTree, "CPackConfig.cmake"), "-G", "DEB", "-B", out], {
    cwd: out,
    timeout: 120000,
  });
  assert.equal(packed.status, 0, packed.stderr);
  const deb = path.join(out, fs.readdirSync(out).find((name) => name.endsWith(".deb")));
  const field = async (name) => (await run("dpkg-deb", ["-f", deb, name])).stdout.trim();
  assert.equal(await field("Package"), "tolvenar");
  assert.equal(await field("Version"), "1.0.4");
  assert.match(await field("Recommends"), /^fonts-wqy-zenhei \| fonts-noto-cjk$/);
  const files = (await run("dpkg-deb", ["-c", deb])).stdout;
  const programs = ["usr/bin/tolvenar", "usr/libexec/tolvenar/tolvenar-window"];
  for (const file of [...programs, "usr/share/applications/org.tolvenar.app.desktop", "usr/share/mime/packages/org.tolvenar.app.xml"]) {
    assert.ok(files.includes(`./${file}`), file);
  }
  // Stripped in the package, with their debug information left in the build tree.
  const unpacked = path.join(out, "unpacked");
  assert.equal((await run("dpkg-deb", ["-x", deb, unpacked])).status, 0);
  const sections = async (binary) => (await run("readelf", ["-S", "-W", binary])).stdout;
  for (const program of programs) {
    assert.doesNotMatch(await sections(path.join(unpacked, program)), /\.debug_info|\.symtab/, program);
    assert.match(await sections(path.join(buildTree, path.basename(program))), /\.debug_info/, program);
  }

  // With nobody running, the packaged launcher starts the packaged window
  // program, which takes the vault path from its arguments.
  const dirs = makeHome("packaged-launcher");
  const vault = path.join(dirs.documents, "packaged.hvault");
  const { output } = startDirectly(t, path.join(unpacked, "usr/bin/tolvenar"), [vault], { dirs });
  await waitFor(() => output().includes(`[Backend Boot] 拿到冷启动参数: ${vault}`), { what: `the window program to start: ${output()}` });
});
