// The anchor for the notes benchmark: the same tiptap version and extensions
// as the application's editor on a bare page, and nothing else (the sealed
// passage node is the application's own code and the generated spaces hold
// none). The host window answers "load" with the opened space; the benchmark
// drives the page through window.anchor and times it from outside.
import { Editor, createDocument } from "@tiptap/core";
import Highlight from "@tiptap/extension-highlight";
import Image from "@tiptap/extension-image";
import { Color, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import { EditorState } from "@tiptap/pm/state";
import StarterKit from "@tiptap/starter-kit";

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
      extensions: [
        StarterKit,
        TextStyle,
        Color,
        Image.configure({ inline: true, allowBase64: true }),
        Highlight.configure({ multicolor: true }),
        Placeholder.configure({ placeholder: "Write...", emptyEditorClass: "is-editor-empty", emptyNodeClass: "is-empty" }),
      ],
    });
  },
  /** Shows another note: a fresh state over its document, the cheapest way the library offers. */
  show(index) {
    const doc = createDocument(notes[index].content, editor.schema, editor.options.parseOptions);
    editor.view.updateState(EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins }));
  },
};
window.webkit.messageHandlers.ipc.postMessage({ cmd: "ready" });
