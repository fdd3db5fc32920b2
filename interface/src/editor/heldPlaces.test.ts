import { Editor } from "@tiptap/core";
import { type Node, Slice } from "@tiptap/pm/model";
import { afterEach, describe, expect, it } from "vitest";
import { editor_extensions } from "./editorExtensions";
import { carry_places, hold_place, is_held, land_at_place } from "./heldPlaces";

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

// "Picture here" runs from 1 to 13; "Keep every word" from 15 to 30, "every" from 20 to 25.
const NOTE = "<p>Picture here</p><p>Keep every word</p>";
const IMG = '<img src="data:image/png;base64,AA==">';

function noteEditor(content = NOTE) {
  const editor = new Editor({ extensions: editor_extensions("Write..."), content });
  editors.push(editor);
  return editor;
}

function hold(editor: Editor, from: number, to = from) {
  const tr = editor.state.tr;
  const id = hold_place(tr, from, to);
  editor.view.dispatch(tr);
  return id;
}

/** Lands the content (a picture by default) at the place; answers whether the place was held. */
function land(editor: Editor, id: number, content?: Node | Slice) {
  const picture = editor.schema.nodes.image.create({ src: "data:image/png;base64,AA==" });
  const tr = land_at_place(editor.state, id, content ?? picture);
  if (tr) editor.view.dispatch(tr);
  return tr !== null;
}

const selected = ({ state }: Editor) => state.doc.textBetween(state.selection.from, state.selection.to);

type Edit = (editor: Editor) => unknown;
const select = (from: number, to: number): Edit => (e) => e.commands.setTextSelection({ from, to });
const typeAt = (at: number, text: string): Edit => (e) => e.chain().setTextSelection(at).insertContent(text).run();
const remove = (from: number, to: number): Edit => (e) => e.chain().setTextSelection({ from, to }).deleteSelection().run();
const bold = (from: number, to: number): Edit => (e) => e.chain().setTextSelection({ from, to }).setBold().run();
const both = (first: Edit, second: Edit): Edit => (e) => [first(e), second(e)];

describe("a held place", () => {
  const line = (first: string, second = "Keep every word") => `<p>${first}</p>${second ? `<p>${second}</p>` : ""}`;

  it.each<[string, number, number, Edit, string]>([
    ["a caret, after a word elsewhere was selected", 13, 13, select(20, 25), line(`Picture here${IMG}`)],
    ["a caret, with text typed at it since", 13, 13, typeAt(13, " and more"), line(`Picture here${IMG} and more`)],
    ["a caret, with text typed before it since", 13, 13, typeAt(1, "A "), line(`A Picture here${IMG}`)],
    ["a caret whose word was deleted", 23, 23, remove(20, 26), line("Picture here", `Keep ${IMG}word`)],
    ["a caret whose whole line was deleted", 23, 23, remove(13, 30), line(`Picture here${IMG}`, "")],
    ["a word, untouched while another was selected", 20, 25, select(1, 8), line("Picture here", `Keep ${IMG} word`)],
    [
      "a word, with text typed right before and after it",
      20,
      25,
      both(typeAt(25, "!"), typeAt(20, "(")),
      line("Picture here", `Keep (${IMG}! word`),
    ],
    ["a word made bold since", 20, 25, bold(20, 25), line("Picture here", `Keep ${IMG}<strong>every</strong> word`)],
    ["a word typed into since", 20, 25, typeAt(23, "X"), line("Picture here", `Keep ${IMG}eveXry word`)],
    ["a word deleted since", 20, 25, remove(20, 25), line("Picture here", `Keep ${IMG} word`)],
  ])("%s: the picture lands where it was meant to, over nothing typed or selected later", (_name, from, to, edit, html) => {
    const editor = noteEditor();
    const id = hold(editor, from, to);
    edit(editor);
    expect(land(editor, id)).toBe(true);
    expect(editor.getHTML()).toBe(html);
    expect(is_held(editor.state, id)).toBe(false);
  });

  it("leaves a selection made later as it was, and takes the caret along only when it is still at the place", () => {
    const editor = noteEditor();
    const moved = hold(editor, 13);
    editor.commands.setTextSelection({ from: 20, to: 25 });
    land(editor, moved);
    expect(selected(editor)).toBe("every");

    editor.commands.setTextSelection({ from: 1, to: 8 });
    const stayed = hold(editor, 1, 8);
    land(editor, stayed);
    expect(editor.getHTML()).toMatch(/^<p><img[^>]*> here/);
    expect(editor.state.selection.empty).toBe(true);
    // Typing goes after the picture, not over it.
    editor.commands.insertContent("X");
    expect(editor.getHTML()).toMatch(/^<p><img[^>]*>X here/);
  });

  it("puts pasted markup there as a paste would, blocks and all; empty markup replaces nothing", () => {
    const editor = noteEditor();
    const id = hold(editor, 20);
    editor.commands.setTextSelection(30);
    const lines = editor.schema.nodeFromJSON({
      type: "doc",
      content: [
        { type: "paragraph", content: [{ type: "text", text: "one" }] },
        { type: "paragraph", content: [{ type: "text", text: "two" }] },
      ],
    });
    land(editor, id, Slice.maxOpen(lines.content));
    expect(editor.getHTML()).toBe("<p>Picture here</p><p>Keep one</p><p>twoevery word</p>");

    const word = hold(editor, 25, 30);
    expect(land(editor, word, Slice.empty)).toBe(true);
    expect(editor.getHTML()).toBe("<p>Picture here</p><p>Keep one</p><p>twoevery word</p>");
    expect(is_held(editor.state, word)).toBe(false);
  });

  it("is gone with the document it was taken in, and carried into an editor built again for the same one", () => {
    const editor = noteEditor();
    const caret = hold(editor, 13);
    const word = hold(editor, 20, 25);
    const edited = hold(editor, 1, 8);
    editor.commands.setTextSelection({ from: 3, to: 5 });
    editor.commands.setBold();
    const other = noteEditor("<p>Another note</p>");
    expect(land_at_place(other.state, caret, other.schema.text("x"))).toBeNull();
    other.view.dispatch(carry_places(editor.state, other.state.tr));
    expect(is_held(other.state, caret)).toBe(false);

    const rebuilt = noteEditor(editor.getHTML());
    rebuilt.view.dispatch(carry_places(editor.state, rebuilt.state.tr));
    for (const id of [caret, word, edited]) land(rebuilt, id, rebuilt.schema.text("#"));
    expect(rebuilt.getHTML()).toBe("<p>#Pi<strong>ct</strong>ure here#</p><p>Keep # word</p>");
  });
});
