// Nothing leaves the page: a note that names remote images, stored in the
// vault or pasted from the clipboard with real keys, is shown without one
// request reaching a local HTTP server that counts them, the addresses stay in
// the note, and nothing of the kind is left in the cache folder. The
// interface's preferences in local storage still survive a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { makeHome, run, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { waitForText } from "./lib/interface.mjs";
import { EDITOR, editorHtml, focusEditorEnd, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "space password";
// A 1 x 1 PNG, served as cacheable as a server can make it.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=",
  "base64",
);

function countingServer() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "Content-Type": "image/png", "Cache-Control": "public, max-age=31536000" });
    response.end(PIXEL);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, requests, base: `http://127.0.0.1:${server.address().port}` }));
  });
}

/** Every file below `dir`, as paths relative to it. */
function filesBelow(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(dir, path.join(entry.parentPath ?? entry.path, entry.name)));
}

test("remote images in a stored and a pasted note are never fetched; nothing is cached; preferences persist", async (t) => {
  const { server, requests, base } = await countingServer();
  t.after(() => server.close());
  const dirs = makeHome("shell-no-network");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const stored = `${base}/stored.png`;
  const pasted = `${base}/pasted.png`;

  let app = await startApp({ dirs });
  const content = JSON.stringify([
    { id: "1700000000001", title: "Remote", content: `<p>Look</p><img src="${stored}"><p>here</p>` },
  ]);
  await app.invoke("save_vault", { filename: vault, password: PASSWORD, content });
  await app.evaluate("localStorage.setItem('tolvenar-lang', 'zh'); location.reload();");
  await unlockSpace(app, PASSWORD);
  await waitFor(() => app.evaluate(`return document.querySelector(${JSON.stringify(EDITOR)} + " img") !== null`), {
    what: "the stored image element",
  });

  // Pasted through the real clipboard into the editor with real keys.
  const clipboard = spawn("xclip", ["-selection", "clipboard", "-t", "text/html", "-quiet"], {
    stdio: ["pipe", "ignore", "ignore"],
  });
  t.after(() => clipboard.kill());
  clipboard.stdin.end(`<p>Pasted <img src="${pasted}"></p>`);
  // xclip holds the clipboard only once it has read its input.
  await waitFor(
    async () => (await run("xclip", ["-o", "-selection", "clipboard", "-t", "text/html"])).stdout.includes(pasted),
    { what: "the clipboard to hold the pasted markup" },
  );
  await focusEditorEnd(app);
  await app.key("ctrl+v");
  await waitFor(async () => (await editorHtml(app)).includes(pasted), { what: "the pasted image in the note" }).catch(
    async (error) => assert.fail(`${error.message}: ${await editorHtml(app)}`),
  );

  // The page's own attempts are refused too.
  const attempts = await app.evaluateAsync(
    `const [base] = args;
     const fetched = await fetch(base + "/fetch").then(() => "fetched", (error) => "refused");
     const image = await new Promise((resolve) => {
       const img = new Image();
       img.onload = () => resolve("loaded");
       img.onerror = () => resolve("refused");
       img.src = base + "/image.png";
     });
     return { fetched, image };`,
    [base],
  );
  assert.deepEqual(attempts, { fetched: "refused", image: "refused" });

  await sleep(1500);
  await app.screenshot("shell-no-network-note");
  const html = await editorHtml(app);
  assert.ok(html.includes(`src="${stored}"`), html);
  assert.ok(html.includes(`src="${pasted}"`), html);
  const loaded = await app.evaluate(
    `return Array.from(document.querySelectorAll(${JSON.stringify(EDITOR)} + " img[src^='http']"), (img) => img.naturalWidth)`,
  );
  assert.deepEqual(loaded, [0, 0]);
  assert.deepEqual(requests, []);

  // The addresses are kept in the vault: nothing in the note is lost.
  await app.key("ctrl+s");
  await waitFor(
    async () => {
      const notes = JSON.parse(await app.invoke("load_vault", { filename: vault, password: PASSWORD }));
      return notes[0].content.includes(pasted) && notes[0].content.includes(stored);
    },
    { what: "the saved note to keep both addresses" },
  );
  await app.close();
  assert.deepEqual(requests, []);
  const cached = filesBelow(path.join(dirs.cache, "org.tolvenar.app"));
  assert.deepEqual(cached, [], `cache files: ${cached.join(", ")}`);
  // The caches lived in the runtime directory (in memory) and went with the process.
  assert.deepEqual(fs.readdirSync(dirs.runtime).filter((name) => name.startsWith("org.tolvenar.app-web-")), []);

  // Local storage is kept on disk: the language chosen above is still set.
  app = await startApp({ dirs });
  t.after(() => app.close());
  await waitForText(app, "解锁");
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-lang')"), "zh");
  assert.deepEqual(requests, []);
});
