// alert and confirm answered by the native dialogs, asynchronously.
(function () {
  const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!ipc) return;
  const call = (cmd, args) =>
    ipc.postMessage(JSON.stringify({ cmd, args })).then((reply) => {
      // A failure text with a NUL in it comes as {error} rather than a rejection;
      // a text answer comes as {text}, any other as its JSON text.
      if (reply && typeof reply === "object" && typeof reply.error === "string") throw reply.error;
      if (reply && typeof reply === "object" && typeof reply.text === "string") return reply.text;
      return typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null;
    });
  const text = (message) => (message === undefined ? "" : String(message));
  window.alert = (message) => call("plugin:dialog|message", { message: text(message) });
  window.confirm = (message) => call("plugin:dialog|confirm", { message: text(message) });
})();
