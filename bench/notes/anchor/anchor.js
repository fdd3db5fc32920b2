// The anchor for the notes benchmark: the same tiptap version and extensions
// as the application's editor on a bare page, and nothing else. The host
// window answers "load" with the opened space; the benchmark drives the page
// through window.anchor and times it from outside.
import { Editor, createDocument } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { extensions } from "./extensions.js";

let editor = null;
let notes = [];

window.anchor = {
  /** Opens the space and builds the editor over its first note. */
  async unlock(password) {
    const text = await window.webkit.messageHandlers.ipc.postMessage({ cmd: "load", password });
    notes = JSON.parse(text);
    editor = new Editor({
      element: document.getElementById("editor"),
      content: notes[0].content,
      extensions,
    });
  },
  /** Shows another note: a fresh state over its document, the cheapest way the library offers. */
  show(index) {
    const doc = createDocument(notes[index].content, editor.schema, editor.options.parseOptions);
    editor.view.updateState(EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins }));
  },
};
window.webkit.messageHandlers.ipc.postMessage({ cmd: "ready" });
