import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editor_extensions } from "./editorExtensions";
import { hushlet_at, HUSHLET_NODE } from "./hushletNode";

const SECRET = "v1:c2VhbGVkIHNlY3JldA==";
const editors: Editor[] = [];

function editorWith(content: string) {
  const editor = new Editor({ extensions: editor_extensions("Write..."), content });
  editors.push(editor);
  return editor;
}

afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

const sealedNodes = (editor: Editor) => {
  const found: Record<string, unknown>[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === HUSHLET_NODE) found.push(node.attrs);
  });
  return found;
};

describe("sealed-secret node in a note's HTML", () => {
  it.each([
    [
      "ignores the span's own text and writes the five attributes in order around the cover",
      `<p>x<span class="hushlet-mark" data-cover="A" data-secret="${SECRET}">other inner text</span>y</p>`,
      [{ coverText: "A", encryptedSecret: SECRET }],
      `<p>x<span data-cover="A" data-secret="${SECRET}" class="hushlet-mark" data-type="hushletNode" contenteditable="false">A</span>y</p>`,
    ],
    [
      "reads a missing data-secret as the empty text",
      `<p><span class="extra hushlet-mark" data-cover="Hint">Hint</span></p>`,
      [{ coverText: "Hint", encryptedSecret: "" }],
      `<p><span data-cover="Hint" data-secret="" class="hushlet-mark" data-type="hushletNode" contenteditable="false">Hint</span></p>`,
    ],
    [
      "takes a span with data-type but without the class for plain text",
      `<p><span data-type="hushletNode" data-cover="A" data-secret="${SECRET}">plain</span></p>`,
      [],
      "<p>plain</p>",
    ],
  ])("%s", (_name, html, nodes, written) => {
    const editor = editorWith(html);
    expect(sealedNodes(editor)).toEqual(nodes);
    expect(editor.getHTML()).toBe(written);
    // Written back and read again, the note is unchanged.
    expect(editorWith(editor.getHTML()).getHTML()).toBe(written);
  });

  it("adds nothing to the text of its block or of a selection", () => {
    const editor = editorWith(`<p>a<span class="hushlet-mark" data-cover="Cover" data-secret="${SECRET}"></span>b</p>`);
    expect(editor.state.doc.firstChild?.textContent).toBe("ab");
    expect(editor.state.doc.textBetween(0, editor.state.doc.content.size, " ")).toBe("ab");
  });

  it("setHushletNode puts one node in place of the selection", () => {
    const editor = editorWith("<p>keep secret keep</p>");
    editor.chain().setTextSelection({ from: 6, to: 12 }).setHushletNode({ coverText: "C", encryptedSecret: SECRET }).run();
    expect(editor.getHTML()).toBe(
      `<p>keep <span data-cover="C" data-secret="${SECRET}" class="hushlet-mark" data-type="hushletNode" contenteditable="false">C</span> keep</p>`,
    );
  });

  it("is found at a position right after or right before it, and not elsewhere", () => {
    const editor = editorWith(`<p>ab<span class="hushlet-mark" data-cover="C" data-secret="${SECRET}"></span>cd</p>`);
    // Positions: 1 "a" 2 "b" 3 node 4 "c" 5 "d" 6.
    expect(hushlet_at(editor.state.doc, 3)?.attrs.coverText).toBe("C");
    expect(hushlet_at(editor.state.doc, 4)?.attrs.coverText).toBe("C");
    expect(hushlet_at(editor.state.doc, 1)).toBeNull();
    expect(hushlet_at(editor.state.doc, 6)).toBeNull();
  });
});
