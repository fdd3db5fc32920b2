import type { Editor } from "@tiptap/core";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderUnlocked } from "../test/appHelpers";
import { callsOf, on } from "../test/fakeBridge";

const NOTES = [
  { id: "1", title: "One", content: "<p>One</p>" },
  { id: "2", title: "Two", content: "<p>Two</p>" },
  { id: "3", title: "", content: "<p>Three</p>" },
];

const rows = () => Array.from(document.querySelectorAll("nav [data-note-id]"));
const rowTitles = () => rows().map((row) => row.textContent);
const rowOf = (title: string) => rows().find((row) => row.textContent === title) as HTMLElement;
const activeTitle = () => document.querySelector('nav [aria-current="true"]')?.textContent;
const dots = () => rows().filter((row) => row.querySelector('[data-testid="unsaved-dot"]'));
const editor = () => (document.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
const written = () => callsOf("save_vault").map((call) => JSON.parse(String(call.content)));

async function unlocked(notes: unknown[] = NOTES) {
  on("save_vault", () => true);
  on("plugin:dialog|confirm", () => true);
  await renderUnlocked(JSON.stringify(notes));
}

const deleteRow = async (title: string) => {
  await act(async () => void fireEvent.click(within(rowOf(title)).getByTitle("Delete")));
};

beforeEach(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

describe("the note list", () => {
  it("shows the notes in file order, the first one active, an empty title as Untitled, and no marks", async () => {
    await unlocked();
    expect(rowTitles()).toEqual(["One", "Two", "Untitled"]);
    expect(activeTitle()).toBe("One");
    expect(editor().getHTML()).toBe("<p>One</p>");
    expect(dots()).toEqual([]);
  });

  it("New Note puts an untitled note at the top, active, with the unsaved dot and an empty editor that has the focus", async () => {
    await unlocked();
    const button = screen.getByRole("button", { name: "New Note" });
    button.focus();
    fireEvent.click(button);
    expect(rowTitles()).toEqual(["Untitled Note", "One", "Two", "Untitled"]);
    expect(activeTitle()).toBe("Untitled Note");
    expect(dots().map((row) => row.textContent)).toEqual(["Untitled Note"]);
    expect(editor().getHTML()).toBe("<p></p>");
    // The first keys typed go to the new note's first line, not to the button.
    expect(document.activeElement).toBe(editor().view.dom);
    expect(editor().state.selection.from).toBe(1);
  });

  it("never hands out an id a note already has, even within one millisecond", async () => {
    vi.spyOn(Date, "now").mockReturnValue(2);
    await unlocked([{ id: "2", title: "Loaded", content: "<p>Loaded</p>" }]);
    fireEvent.click(screen.getByRole("button", { name: "New Note" }));
    fireEvent.click(screen.getByRole("button", { name: "New Note" }));
    const ids = rows().map((row) => row.getAttribute("data-note-id"));
    expect(ids).toEqual(["4", "3", "2"]);
    // Deleting one of the two new notes leaves the other.
    await deleteRow("Untitled Note");
    expect(rows().map((row) => row.getAttribute("data-note-id"))).toEqual(["3", "2"]);
  });

  it("selecting a note shows it and reports nothing", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await unlocked();
    fireEvent.click(screen.getByText("Untitled"));
    expect(editor().getHTML()).toBe("<p>Three</p>");
    act(() => void vi.advanceTimersByTime(1000));
    expect(dots()).toEqual([]);
    expect(rowTitles()).toEqual(["One", "Two", "Untitled"]);
  });
});

describe("delete", () => {
  it.each([
    ["another note", "Two", ["One", "Untitled"], "One"],
    ["the active note", "One", ["Two", "Untitled"], "Two"],
  ])("of %s asks, removes it and leaves the right note active", async (_name, title, left, active) => {
    await unlocked();
    await deleteRow(title);
    expect(callsOf("plugin:dialog|confirm")).toEqual([
      { message: "Delete this note?", title: "Tolvenar", kind: "warning" },
    ]);
    expect(rowTitles()).toEqual(left);
    expect(activeTitle()).toBe(active);
    // The click never selects the row, and no row shows a dot, yet the space counts as changed.
    expect(dots()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Lock" }));
    expect(callsOf("plugin:dialog|message")[0]).toMatchObject({ message: "Save unsaved changes before locking?" });
  });

  it("of the only note leaves one new untitled note, active and without a dot, and saves the change", async () => {
    await unlocked([NOTES[0]]);
    await deleteRow("One");
    expect(rowTitles()).toEqual(["Untitled Note"]);
    expect(activeTitle()).toBe("Untitled Note");
    expect(dots()).toEqual([]);
    expect(editor().getHTML()).toBe("<p></p>");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(written()).toEqual([[{ id: expect.not.stringMatching(/^1$/), title: "Untitled Note", content: "" }]]);
  });

  it.each([
    ["a cancelled question", () => false],
    [
      "a failed question",
      () => {
        throw "dialog failed";
      },
    ],
  ])("after %s changes nothing", async (_name, answer) => {
    await unlocked();
    on("plugin:dialog|confirm", answer);
    await deleteRow("Two");
    expect(rowTitles()).toEqual(["One", "Two", "Untitled"]);
    expect(activeTitle()).toBe("One");
    fireEvent.click(screen.getByRole("button", { name: "Lock" }));
    expect(callsOf("plugin:dialog|message")).toHaveLength(0);
  });
});

describe("a note only clicked, scrolled or selected", () => {
  it.each([
    ["a heading", "<p>Top</p><h2>Last heading</h2>"],
    ["a list", "<p>Top</p><ul><li><p>item</p></li></ul>"],
    ["a quote", "<p>Top</p><blockquote><p>quoted</p></blockquote>"],
    ["a rule", "<p>Top</p><hr>"],
  ])("ending in %s is never reported or marked", async (_name, content) => {
    await unlocked([{ id: "1", title: "Top", content }, ...NOTES.slice(1)]);
    const dom = editor().view.dom;
    const end = editor().state.doc.content.size - 1;
    // What a click leaves behind (jsdom lays nothing out, so the caret is set as the click would).
    act(() => {
      editor().chain().focus().setTextSelection(end).run();
      fireEvent.click(dom);
      fireEvent.scroll(dom);
      editor().commands.selectAll();
    });
    // Lock delivers what is pending and asks only when something changed.
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Lock" })));
    expect(callsOf("plugin:dialog|message")).toHaveLength(0);
    expect(callsOf("save_vault")).toHaveLength(0);
  });
});

describe("notes of a file sharing one id", () => {
  it("each get their own id at load, so selecting, editing and saving keep both whole", async () => {
    vi.spyOn(Date, "now").mockReturnValue(7);
    await unlocked([
      { id: "7", title: "First", content: "<p>First</p>" },
      { id: "7", title: "Second", content: "<p>Second</p>", extra: true },
      { id: "8", title: "Third", content: "<p>Third</p>" },
      { id: "7", title: "Fourth", content: "<p>Fourth</p>" },
    ]);
    expect(rows().map((row) => row.getAttribute("data-note-id"))).toEqual(["7", "9", "8", "10"]);
    expect(dots()).toEqual([]);
    fireEvent.click(screen.getByText("Second"));
    expect(activeTitle()).toBe("Second");
    expect(editor().getHTML()).toBe("<p>Second</p>");
    act(() => void editor().chain().setTextSelection(7).insertContent(" edited").run());
    await act(async () => void fireEvent.keyDown(window, { key: "s", ctrlKey: true }));
    expect(written()[0]).toEqual([
      { id: "7", title: "First", content: "<p>First</p>" },
      { id: "9", title: "Second edited", content: "<p>Second edited</p>", extra: true },
      { id: "8", title: "Third", content: "<p>Third</p>" },
      { id: "10", title: "Fourth", content: "<p>Fourth</p>" },
    ]);
  });
});

describe("edits not yet reported", () => {
  const typeAtStart = (text: string) => act(() => void editor().chain().setTextSelection(1).insertContent(text).run());

  it("are written by a save started at once", async () => {
    await unlocked();
    typeAtStart("Fresh ");
    await act(async () => void fireEvent.keyDown(window, { key: "s", ctrlKey: true }));
    expect(written()[0][0]).toEqual({ id: "1", title: "Fresh One", content: "<p>Fresh One</p>" });
  });

  it("reach their own note when another note is selected, with the title rule of both stages", async () => {
    await unlocked();
    const paragraph = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });
    act(() => void editor().commands.setContent({ type: "doc", content: [paragraph("  "), paragraph("A sentence of twenty-five")] }));
    fireEvent.click(screen.getByText("Two"));
    expect(rowTitles()).toEqual(["A sentence of t...", "Two", "Untitled"]);
    expect(dots().map((row) => row.textContent)).toEqual(["A sentence of t..."]);
    expect(editor().getHTML()).toBe("<p>Two</p>");
  });

  it("make the lock ask, and OK writes them before locking", async () => {
    await unlocked();
    typeAtStart("Late ");
    on("plugin:dialog|message", () => "Yes");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Lock" })));
    expect(callsOf("plugin:dialog|message")).toHaveLength(1);
    expect(written()[0][0].content).toBe("<p>Late One</p>");
    expect(screen.getByPlaceholderText("Space password...")).toBeInTheDocument();
  });
});

