// Stands in for the interface until its build output exists: shows the
// product name and the version the native side reports.
const ipc = window.webkit?.messageHandlers?.ipc;

async function invoke(cmd, args = {}) {
  const reply = await ipc.postMessage(JSON.stringify({ cmd, args }));
  // A failure text with a NUL in it comes as {error} rather than a rejection;
  // a text answer comes as {text}, any other as its JSON text.
  if (reply && typeof reply === "object" && typeof reply.error === "string") throw reply.error;
  if (reply && typeof reply === "object" && typeof reply.text === "string") return reply.text;
  return typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null;
}

const root = document.getElementById("root");
const heading = document.createElement("h1");
heading.textContent = "Tolvenar";
const version = document.createElement("p");
root.append(heading, version);

if (ipc) {
  invoke("plugin:app|version").then(
    (text) => (version.textContent = text),
    (error) => (version.textContent = String(error?.message ?? error)),
  );
}
