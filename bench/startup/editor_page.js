// The start-up anchor's page: the application's editor library with the same
// extensions, an editor over one short bold line, and the first message to
// the native side once the first frame with it has been drawn.
import { Editor } from "@tiptap/core";
import { extensions } from "../notes/anchor/extensions.js";

new Editor({
  element: document.getElementById("editor"),
  content: "<p><strong>Start-up</strong></p>",
  extensions,
});
requestAnimationFrame(() => setTimeout(() => window.webkit.messageHandlers.ipc.postMessage({ cmd: "ready" }), 0));
