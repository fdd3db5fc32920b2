import type { Editor } from "@tiptap/core";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n/translator";
import { PendingEdits, PendingEditsContext } from "../session/pendingEdits";
import type { VaultDocument } from "../session/vaultDocument";
import EditorPane, { type EditorPaneProps } from "./EditorPane";
import { selected_text } from "./SelectionMenu";

const SECRET = "v1:c2VhbGVkIHNlY3JldA==";
const SEALED = `<span class="hushlet-mark" data-cover="Hint" data-secret="${SECRET}">Hint</span>`;
const PNG = "data:image/png;base64,iVBORw0KGgo=";

// The floating menu measures the selection, which jsdom does not lay out.
beforeAll(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

function editorOf(container: HTMLElement): Editor {
  const dom = container.querySelector(".ProseMirror") as (HTMLElement & { editor?: Editor }) | null;
  if (!dom?.editor) throw new Error("no editor");
  return dom.editor;
}

/**
 * EditorPane over notes kept the way App keeps them: reports replace the
 * note's content, and readNotes answers the current copy.
 */
function renderPane(notes: VaultDocument[], overrides: Partial<EditorPaneProps> = {}) {
  const store = { notes: notes.map((note) => ({ ...note })), activeId: notes[0].id };
  const pendingEdits = new PendingEdits();
  const onContentChange = vi.fn((id: string, html: string) => {
    store.notes = store.notes.map((note) => (note.id === id ? { ...note, content: html } : note));
  });
  const active = () => store.notes.find((note) => note.id === store.activeId)!;
  const props = (): EditorPaneProps => ({
    activeDoc: active(),
    documents: store.notes,
    vaultPassword: "secret",
    sessionHushletKey: null,
    onSetSessionHushletKey: vi.fn(),
    onUpdateDocHash: vi.fn(),
    onContentChange,
    onSave: vi.fn(),
    hasUnsavedChanges: false,
    isSaving: false,
    isSaved: false,
    readNotes: () => {
      pendingEdits.flush();
      return { activeDoc: active(), documents: store.notes };
    },
    ...overrides,
  });
  const tree = () => (
    <PendingEditsContext.Provider value={pendingEdits}>
      <EditorPane {...props()} />
    </PendingEditsContext.Provider>
  );
  const view = render(tree());
  return {
    ...view,
    store,
    pendingEdits,
    onContentChange,
    editor: () => editorOf(view.container),
    select: (id: string) => {
      store.activeId = id;
      view.rerender(tree());
    },
    redraw: () => view.rerender(tree()),
    dialogs: () => view.container.firstElementChild?.getAttribute("data-open-dialogs"),
  };
}

const paragraph = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });
const note = (id: string, content: string, title = ""): VaultDocument => ({ id, title, content });
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const type = (editor: Editor, text: string) => act(() => void editor.commands.insertContent(text));

describe("change reporting", () => {
  it("reports once per pause, 500 ms after the last change, with the HTML and the title", () => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", "<p>Hello</p>", "Hello")]);
    const editor = pane.editor();
    act(() => void editor.commands.setTextSelection(6));
    type(editor, " wor");
    advance(400);
    type(editor, "ld");
    advance(499);
    expect(pane.onContentChange).not.toHaveBeenCalled();
    advance(1);
    expect(pane.onContentChange.mock.calls).toEqual([["1", "<p>Hello world</p>", "Hello world"]]);
    advance(2000);
    expect(pane.onContentChange).toHaveBeenCalledTimes(1);
  });

  it("reports nothing after an undo back to what App holds", () => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", "<p>Hello</p>")]);
    const editor = pane.editor();
    type(editor, "typo");
    act(() => void editor.commands.undo());
    advance(600);
    expect(pane.onContentChange).not.toHaveBeenCalled();
  });

  it.each([
    ["a first block with blanks around it", "<p>  Padded title  </p><p>more</p>", "Padded title"],
    ["an empty first block", "<p></p><p>Second block</p>", "Untitled Note"],
    ["a first block holding only a sealed node", `<p>${SEALED}</p><p>Second</p>`, "Untitled Note"],
    ["a first block holding only an image", `<p><img src="${PNG}"></p>`, "Untitled Note"],
    [
      "a first block of blanks only (App derives the title)",
      { type: "doc", content: [paragraph("   "), paragraph("Second")] },
      "",
    ],
  ])("titles %s", (_name, html, title) => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", "<p>Before</p>")]);
    act(() => void pane.editor().commands.setContent(html));
    advance(500);
    expect(pane.onContentChange).toHaveBeenCalledWith("1", expect.any(String), title);
  });

  it("never reports loading a note, also one with empty stored content", () => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", ""), note("2", "<p>Second</p>"), note("3", "")]);
    expect(pane.editor().getHTML()).toBe("<p></p>");
    pane.select("2");
    expect(pane.editor().getHTML()).toBe("<p>Second</p>");
    pane.select("3");
    advance(1000);
    expect(pane.editor().getHTML()).toBe("<p></p>");
    expect(pane.onContentChange).not.toHaveBeenCalled();
  });

  it("delivers a pending change to the note it belongs to before another note shows, and on a flush", () => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", "<p>One</p>"), note("2", "<p>Two</p>")]);
    type(pane.editor(), "A");
    pane.select("2");
    expect(pane.onContentChange.mock.calls).toEqual([["1", "<p>AOne</p>", "AOne"]]);
    expect(pane.editor().getHTML()).toBe("<p>Two</p>");
    type(pane.editor(), "B");
    act(() => pane.pendingEdits.flush());
    expect(pane.onContentChange).toHaveBeenLastCalledWith("2", "<p>BTwo</p>", "BTwo");
    advance(1000);
    expect(pane.onContentChange).toHaveBeenCalledTimes(2);
  });

  it("a switch drops the browser's selection left in the previous content, so a click places the caret anew", () => {
    const pane = renderPane([note("1", "<p>First</p><p>with <strong>bold</strong></p>"), note("2", ""), note("3", "<p>Third</p>")]);
    const inEditor = () => {
      const anchor = window.getSelection()?.anchorNode ?? null;
      return anchor !== null && pane.editor().view.dom.contains(anchor);
    };
    const selectWord = () => {
      const bold = pane.container.querySelector(".ProseMirror strong, .ProseMirror p")!.firstChild!;
      window.getSelection()!.setBaseAndExtent(bold, 0, bold, 2);
      expect(inEditor()).toBe(true);
      (document.activeElement as HTMLElement | null)?.blur();
    };
    selectWord();
    pane.select("2");
    expect(inEditor()).toBe(false);
    pane.select("1");
    selectWord();
    pane.select("3");
    expect(inEditor()).toBe(false);
  });

  it("a switch starts a fresh undo history: undo never brings back the previous note", () => {
    const pane = renderPane([note("1", "<p>One</p>"), note("2", "<p>Two</p>")]);
    type(pane.editor(), "A");
    pane.select("2");
    act(() => void pane.editor().commands.undo());
    expect(pane.editor().getHTML()).toBe("<p>Two</p>");
  });

  it("a language change delivers what is pending, then rebuilds from App's copy with the new placeholder", async () => {
    vi.useFakeTimers();
    const pane = renderPane([note("1", "")]);
    const placeholder = () => pane.container.querySelector(".is-editor-empty")?.getAttribute("data-placeholder");
    expect(placeholder()).toBe("Write...");
    const first = pane.editor();
    type(first, "kept");
    act(() => translator().change_language("zh"));
    expect(pane.onContentChange).toHaveBeenCalledWith("1", "<p>kept</p>", "kept");
    expect(pane.editor()).not.toBe(first);
    expect(pane.editor().getHTML()).toBe("<p>kept</p>");
    act(() => void pane.editor().commands.clearContent(true));
    expect(placeholder()).toBe("写下你的想法...");
  });
});

describe("the note content model", () => {
  it("holds no links or underline: loaded ones keep their text, and a typed address stays text", () => {
    const pane = renderPane([note("1", '<p><a href="https://example.org">site</a> and <u>under</u></p>')]);
    expect(pane.editor().getHTML()).toBe("<p>site and under</p>");
    act(() => void pane.editor().chain().setTextSelection(15).insertContent(" www.example.org ").run());
    expect(pane.editor().getHTML()).toBe("<p>site and under www.example.org </p>");
  });
});

/**
 * A paste event carrying the given clipboard items (and text, as a clipboard
 * usually does), or markup, or (`text` empty) nothing the page can read.
 */
function paste(editor: Editor, items: { type: string; file?: File }[], html = "", text = "pasted text") {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", {
    value: {
      items: items.map((item) => ({ type: item.type, kind: "file", getAsFile: () => item.file ?? null })),
      types: html ? ["text/html"] : text ? ["text/plain"] : [],
      getData: (type: string) => (type === "text/plain" && !html ? text : type === "text/html" ? html : ""),
    },
  });
  act(() => void editor.view.dom.dispatchEvent(event));
}

const image = (name: string, bytes: string) => new File([bytes], name, { type: "image/png" });

describe("paste", () => {
  it("inserts only the image of a clipboard holding an image and text", async () => {
    const pane = renderPane([note("1", "<p>Start</p>")]);
    paste(pane.editor(), [{ type: "text/plain" }, { type: "image/png", file: image("a.png", "first") }]);
    await waitFor(() => expect(pane.editor().getHTML()).toContain("<img"));
    const html = pane.editor().getHTML();
    expect(html).not.toContain("pasted text");
    expect(html.match(/<img/g)).toHaveLength(1);
    expect(html).toContain(`src="data:image/png;base64,${btoa("first")}"`);
  });

  it("inserts the first of two images, skipping items that yield no file", async () => {
    const pane = renderPane([note("1", "<p>Start</p>")]);
    paste(pane.editor(), [
      { type: "image/gif" },
      { type: "image/png", file: image("a.png", "first") },
      { type: "image/png", file: image("b.png", "second") },
    ]);
    await waitFor(() => expect(pane.editor().getHTML()).toContain("<img"));
    expect(pane.editor().getHTML().match(/<img/g)).toHaveLength(1);
    expect(pane.editor().getHTML()).toContain(btoa("first"));
  });

  it("leaves a paste without images to the editor", () => {
    const pane = renderPane([note("1", "<p></p>")]);
    paste(pane.editor(), [{ type: "text/plain" }]);
    expect(pane.editor().getHTML()).toBe("<p>pasted text</p>");
  });
});

/**
 * The page's reads of page-local addresses: `blob:tolvenar://localhost/pic`
 * holds a PNG, `/page.html` is no picture, anything else fails as a revoked
 * address does.
 */
function fakePageAddresses() {
  const fetched: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    if (url === "blob:tolvenar://localhost/pic") return { ok: true, blob: async () => image("", "picture") };
    if (url.endsWith("/page.html")) return { ok: true, blob: async () => new Blob(["<p>"], { type: "text/html" }) };
    throw new TypeError("Load failed");
  });
  return fetched;
}

describe("pictures in pasted markup", () => {
  afterEach(() => void vi.unstubAllGlobals());

  it("are kept as data URLs read from their page-local address; network addresses stay; unreadable ones go", async () => {
    const fetched = fakePageAddresses();
    const pane = renderPane([note("1", "<p></p>")]);
    paste(
      pane.editor(),
      [],
      '<p>Before <img src="blob:tolvenar://localhost/pic"> and <img src="https://example.org/remote.png">' +
        ' <img src="blob:tolvenar://localhost/revoked"><img src="/page.html"> after</p>',
    );
    await waitFor(() => expect(pane.editor().getHTML()).toContain("after"));
    expect(pane.editor().getHTML()).toBe(
      `<p>Before <img src="data:image/png;base64,${btoa("picture")}"> and ` +
        '<img src="https://example.org/remote.png">  after</p>',
    );
    // The network address is never loaded.
    expect(fetched).not.toContain("https://example.org/remote.png");
  });

  it("dropped from outside the editor are read the same way and land at the drop point", async () => {
    fakePageAddresses();
    const pane = renderPane([note("1", "<p>Left right</p>")]);
    const { view } = pane.editor();
    // jsdom lays nothing out: the drop point is "Left|".
    view.posAtCoords = () => ({ pos: 5, inside: -1, affinity: 0 });
    const event = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", {
      value: {
        types: ["text/html"],
        files: [],
        getData: (type: string) => (type === "text/html" ? '<img src="blob:tolvenar://localhost/pic">' : ""),
      },
    });
    act(() => void view.dom.dispatchEvent(event));
    await waitFor(() => expect(pane.editor().getHTML()).toContain("<img"));
    expect(pane.editor().getHTML()).toBe(`<p>Left<img src="data:image/png;base64,${btoa("picture")}"> right</p>`);
  });
});

/** FileReader whose reads finish only when the test says so. */
function holdImageReads() {
  const held: (() => void)[] = [];
  class HeldReader {
    result: string | null = null;
    error: DOMException | null = null;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    readAsDataURL(blob: Blob) {
      held.push(() => {
        this.result = `data:${blob.type};base64,${btoa("held")}`;
        this.onload?.();
      });
    }
  }
  vi.stubGlobal("FileReader", HeldReader);
  return {
    /** Finishes the reads, right after `meanwhile` (in the same turn of the page). */
    finish: async (meanwhile = () => {}) => {
      // A fetch, then the read: wait until the read has started.
      await waitFor(() => expect(held.length).toBeGreaterThan(0));
      await act(async () => {
        meanwhile();
        for (const finish of held.splice(0)) finish();
      });
    },
  };
}

type Pane = ReturnType<typeof renderPane>;
const chooseImage = (pane: Pane) =>
  fireEvent.change(pane.getByTestId("image-file-input"), { target: { files: [image("chosen.png", "x")] } });
const pasteImageFile = (pane: Pane) => paste(pane.editor(), [{ type: "image/png", file: image("p.png", "x") }]);
const pasteMarkup = (pane: Pane) => paste(pane.editor(), [], '<p><img src="blob:tolvenar://localhost/pic"></p>');

describe("a picture whose read finishes after a switch of note", () => {
  afterEach(() => void vi.unstubAllGlobals());

  it.each([
    ["chosen through Insert Image", chooseImage],
    ["pasted as a file", pasteImageFile],
    ["pasted as markup", pasteMarkup],
  ])("%s lands in no note; in the note it was meant for it lands", async (_name, start) => {
    fakePageAddresses();
    const reads = holdImageReads();
    const pane = renderPane([note("alpha", "<p>Alpha</p>"), note("beta", "<p>Beta</p>")]);
    start(pane);
    pane.select("beta");
    await reads.finish();
    expect(pane.editor().getHTML()).toBe("<p>Beta</p>");
    pane.select("alpha");
    expect(pane.editor().getHTML()).toBe("<p>Alpha</p>");

    start(pane);
    await reads.finish();
    expect(pane.editor().getHTML()).toContain(`base64,${btoa("held")}`);
  });
});

/** Drops markup at a document position (jsdom lays nothing out, so the drop point is given). */
function drop(editor: Editor, html: string, at: number) {
  const { view } = editor;
  view.posAtCoords = () => ({ pos: at, inside: -1, affinity: 0 });
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", {
    value: { types: ["text/html"], files: [], getData: (type: string) => (type === "text/html" ? html : "") },
  });
  act(() => void view.dom.dispatchEvent(event));
}

const selectRange = (editor: Editor, from: number, to: number) =>
  act(() => void editor.chain().focus().setTextSelection({ from, to }).run());

describe("a picture whose read finishes after the user has moved on", () => {
  afterEach(() => void vi.unstubAllGlobals());

  // "Picture here" runs from 1 to 13, "here" from 9; "every" from 20 to 25.
  const NOTE = "<p>Picture here</p><p>Keep every word</p>";
  const HELD = `<img src="data:image/png;base64,${btoa("held")}">`;

  it.each([
    [
      "chosen through Insert Image, over the selection it was pressed over",
      async (pane: Pane) => {
        fireEvent.click(await screen.findByRole("button", { name: "Insert Image" }));
        chooseImage(pane);
      },
      `<p>Picture ${HELD}</p><p>Keep every word</p>`,
    ],
    ["pasted as a file, over the selection of Ctrl+V", pasteImageFile, `<p>Picture ${HELD}</p><p>Keep every word</p>`],
    ["pasted as markup, over the selection of Ctrl+V", pasteMarkup, `<p>Picture ${HELD}</p><p>Keep every word</p>`],
    [
      "dropped as markup, at its drop point",
      (pane: Pane) => drop(pane.editor(), '<img src="blob:tolvenar://localhost/pic">', 13),
      `<p>Picture here${HELD}</p><p>Keep every word</p>`,
    ],
  ])("%s, never over a word selected while it was read", async (_name, start, html) => {
    fakePageAddresses();
    const reads = holdImageReads();
    const pane = renderPane([note("1", NOTE)]);
    const editor = pane.editor();
    selectRange(editor, 9, 13);
    await start(pane);
    selectRange(editor, 20, 25);
    await reads.finish();
    expect(editor.getHTML()).toBe(html);
    expect(selected_text(editor.state)).toBe("every");
  });

  it.each([
    ["pasted as a file", pasteImageFile],
    ["pasted as markup", pasteMarkup],
  ])("%s, keeps its place through a language change (the editor built again)", async (_name, start) => {
    fakePageAddresses();
    const reads = holdImageReads();
    const pane = renderPane([note("1", NOTE)]);
    selectRange(pane.editor(), 9, 13);
    start(pane);
    act(() => translator().change_language("zh"));
    selectRange(pane.editor(), 20, 25);
    await reads.finish();
    expect(pane.editor().getHTML()).toBe(`<p>Picture ${HELD}</p><p>Keep every word</p>`);
  });

  it("landing before the editor has read a selection just made in the page, leaves that selection", async () => {
    const reads = holdImageReads();
    const pane = renderPane([note("1", NOTE)]);
    const editor = pane.editor();
    selectRange(editor, 9, 13);
    pasteImageFile(pane);
    // A double click on "every" that the web view has not told of yet.
    const every = pane.container.querySelectorAll(".ProseMirror p")[1].firstChild!;
    await reads.finish(() => {
      editor.view.dom.focus();
      window.getSelection()!.setBaseAndExtent(every, 5, every, 10);
    });
    expect(editor.getHTML()).toBe(`<p>Picture ${HELD}</p><p>Keep every word</p>`);
    expect(selected_text(editor.state)).toBe("every");
    expect(window.getSelection()!.toString()).toBe("every");
  });

  it("pasted by the web view a moment after Ctrl+V, lands at the caret of Ctrl+V", async () => {
    fakePageAddresses();
    const reads = holdImageReads();
    const pane = renderPane([note("1", NOTE)]);
    const editor = pane.editor();
    act(() => void editor.chain().focus().setTextSelection(13).run());
    // A clipboard holding only a picture shows the page nothing: the editor
    // lets the web view paste into a hidden element and reads that.
    paste(editor, [], "", "");
    const caught = editor.view.dom.parentElement!.lastElementChild as HTMLElement;
    expect(caught).not.toBe(editor.view.dom);
    caught.innerHTML = '<img src="blob:tolvenar://localhost/pic">';
    selectRange(editor, 20, 25);
    await reads.finish();
    expect(editor.getHTML()).toBe(`<p>Picture here${HELD}</p><p>Keep every word</p>`);
    expect(selected_text(editor.state)).toBe("every");
  });
});

/** Runs the editor's click hook as a click on the given element at a position. */
function clickAt(editor: Editor, target: Element, position: number) {
  const event = new MouseEvent("click", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "target", { value: target });
  let handled = false;
  act(() => {
    handled = editor.view.someProp("handleClick", (hook) => hook(editor.view, position, event)) ?? false;
  });
  return { handled, event };
}

describe("dialog triggers", () => {
  it("a click on a sealed node opens the reveal dialog for it and leaves the selection", () => {
    const pane = renderPane([note("1", `<p>ab${SEALED}cd</p>`)]);
    const editor = pane.editor();
    act(() => void editor.commands.setTextSelection(2));
    const span = pane.container.querySelector("span.hushlet-mark")!;
    const { handled, event } = clickAt(editor, span, 3);
    expect(handled).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(pane.dialogs()).toBe("reveal");
    expect(editor.state.selection.from).toBe(2);
    // Plain text is left to the editor.
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(clickAt(editor, pane.container.querySelector("p")!, 1).handled).toBe(false);
    expect(pane.dialogs()).toBe("");
  });

  it("one Escape closes one dialog: reveal, then export, then seal", async () => {
    const pane = renderPane([note("1", `<p>secret words</p><p>${SEALED}</p>`)]);
    const editor = pane.editor();
    act(() => void editor.chain().focus().setTextSelection({ from: 1, to: 7 }).run());
    fireEvent.click(await screen.findByRole("button", { name: "Hushlet" }));
    fireEvent.click(screen.getByRole("button", { name: "Export & Share" }));
    clickAt(editor, pane.container.querySelector("span.hushlet-mark")!, 15);
    expect(pane.dialogs()).toBe("reveal export seal");
    const escape = () => act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    escape();
    expect(pane.dialogs()).toBe("export seal");
    escape();
    expect(pane.dialogs()).toBe("seal");
    escape();
    expect(pane.dialogs()).toBe("");
  });
});

describe("the Seal item", () => {
  it("takes the selected text with its blocks joined by one blank, leaving out images and sealed nodes", () => {
    const pane = renderPane([note("1", `<p>one ${SEALED}two</p><p><img src="${PNG}">three</p>`)]);
    const editor = pane.editor();
    act(() => void editor.commands.selectAll());
    expect(selected_text(editor.state)).toBe("one two three");
  });

  it("opens nothing for a selection that holds only an image", async () => {
    const pane = renderPane([note("1", `<p>text <img src="${PNG}"></p>`)]);
    act(() => void pane.editor().chain().focus().setNodeSelection(6).run());
    fireEvent.click(await screen.findByRole("button", { name: "Hushlet" }));
    expect(pane.dialogs()).toBe("");
  });
});

describe("the toolbar", () => {
  it.each([
    [{}, false, "Save"],
    [{ isSaving: true }, true, "Save"],
    [{ vaultPassword: "" }, true, "Save"],
    [{ isSaved: true }, false, "Saved ✓"],
  ])("with %j the Save button is disabled %s and reads %s", (overrides, disabled, text) => {
    renderPane([note("1", "<p>x</p>")], overrides);
    const save = screen.getByRole("button", { name: text });
    expect(save.hasAttribute("disabled")).toBe(disabled);
  });
});
