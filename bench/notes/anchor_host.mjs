// The anchor's window for the notes benchmark: the bare window of
// bench/startup in its anchor mode, showing the bare editor page
// (anchor/anchor.js) over a vault file. `evaluate` runs the body of an async
// function in the page and resolves with its value.
import { spawn } from "node:child_process";
import readline from "node:readline";

export async function startAnchor({ window, script, vault, env = process.env, cwd }) {
  const child = spawn(window, ["--anchor", script, vault], { env, cwd, stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  let ready;
  const started = new Promise((resolve, reject) => {
    ready = resolve;
    child.once("exit", (code) => reject(new Error(`the anchor window ended (status ${code})`)));
  });
  lines.on("line", (line) => {
    if (line === "first-message") return ready();
    const next = waiting.shift();
    if (!next) return;
    if (line.startsWith("result ")) next.resolve(JSON.parse(line.slice(7)));
    else next.reject(new Error(`in the anchor page: ${line}`));
  });
  await started;
  return {
    pid: child.pid,
    evaluate(body) {
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(`${body.replace(/\n/g, " ")}\n`);
      });
    },
    async close() {
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.stdin.end();
      setTimeout(() => child.kill("SIGKILL"), 3000).unref();
      await ended;
    },
  };
}
