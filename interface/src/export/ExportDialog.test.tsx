import type { Editor } from "@tiptap/core";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { renderUnlocked } from "../test/appHelpers";
import { callsOf, deferred, on } from "../test/fakeBridge";
import type { VaultDocument } from "../session/vaultDocument";
import ExportDialog from "./ExportDialog";

const NOTES: VaultDocument[] = [
  { id: "1700000000001", title: "First", content: "<p>First</p>", pinned: true },
  {
    id: "1700000000002",
    title: "Second",
    content: '<p><span class="hushlet-mark" data-encrypted-secret="v1:abc">cover</span></p>',
    hushletKeyHash: "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
  },
];
const PLACEHOLDER = "Temp share password...";
const CHOSEN = "/home/user/Shared.hvault";

/** The dialog inside a stand-in for its editor: the open state, and Escape closing it. */
function Host({ activeIndex = 1 }: { activeIndex?: number }) {
  const [isOpen, setIsOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setIsOpen(true)}>
        open export
      </button>
      <button type="button" onClick={() => setIsOpen(false)}>
        escape
      </button>
      <ExportDialog
        isOpen={isOpen}
        readNotes={() => ({ activeDoc: NOTES[activeIndex], documents: NOTES })}
        onClose={() => setIsOpen(false)}
      />
    </>
  );
}

const field = () => screen.getByPlaceholderText(PLACEHOLDER) as HTMLInputElement;
const exportButton = () => screen.getByRole("button", { name: "Export" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const press = async (name: string) => {
  await act(async () => void fireEvent.click(screen.getByRole("button", { name })));
};
const scopeOf = () =>
  screen.getByRole("button", { name: "Entire Space" }).getAttribute("aria-pressed") === "true" ? "space" : "note";
const exported = () => callsOf("export_shared_file");

function answerSaveDialog(path: string | null = CHOSEN) {
  on("plugin:dialog|save", () => path);
  on("export_shared_file", () => null);
}

describe("exporting", () => {
  it.each([
    ["Current Note", [NOTES[1]]],
    ["Entire Space", NOTES],
  ])("with scope %s seals those notes, every field kept, under the password as typed", async (scope, notes) => {
    answerSaveDialog();
    render(<Host />);
    expect(field()).toHaveFocus();
    fireEvent.click(screen.getByRole("button", { name: scope }));
    type("  share me  ");
    await press("Export");

    expect(callsOf("plugin:dialog|save")).toEqual([
      { options: { filters: [{ name: "HushletVault Shared File", extensions: ["hvault"] }] } },
    ]);
    expect(exported()).toEqual([{ filePath: CHOSEN, tempPassword: "  share me  ", content: JSON.stringify(notes) }]);
  });

  it.each(["", "   "])("a blank password %j starts nothing, by the button or by Enter", async (password) => {
    answerSaveDialog();
    render(<Host />);
    type(password);
    expect(exportButton()).toBeDisabled();
    await act(async () => void fireEvent.keyDown(field(), { key: "Enter" }));
    expect(callsOf("plugin:dialog|save")).toHaveLength(0);
  });

  it("Enter in the field starts the export, and shows the busy mark with both buttons held meanwhile", async () => {
    const chosen = deferred<string>();
    on("plugin:dialog|save", () => chosen.promise);
    on("export_shared_file", () => null);
    render(<Host />);
    type("pw");
    await act(async () => void fireEvent.keyDown(field(), { key: "Enter" }));

    expect(screen.getByRole("button", { name: "..." })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    await act(async () => void fireEvent.keyDown(field(), { key: "Enter" }));
    expect(callsOf("plugin:dialog|save")).toHaveLength(1);

    await act(async () => chosen.resolve(CHOSEN));
    expect(exported()).toHaveLength(1);
    expect(exportButton()).toBeEnabled();
  });

  it("after success shows the line for 1,500 ms, then closes and opens next time empty with the note scope", async () => {
    vi.useFakeTimers();
    answerSaveDialog();
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "Entire Space" }));
    type("pw");
    await press("Export");

    expect(screen.getByRole("status")).toHaveTextContent("Export logic succeeded.");
    expect(exportButton()).toBeEnabled();
    await act(() => vi.advanceTimersByTimeAsync(1499));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await press("open export");
    expect(field().value).toBe("");
    expect(scopeOf()).toBe("note");
    expect(screen.queryByRole("status")).not.toBeInTheDocument();
  });
});

describe("closing", () => {
  it.each([
    ["a cancelled save dialog", async () => press("Export")],
    ["Escape", async () => press("escape")],
  ])("%s closes the dialog and keeps the password and the scope", async (_case, close) => {
    answerSaveDialog(null);
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "Entire Space" }));
    type("kept");
    await close();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(exported()).toHaveLength(0);

    await press("open export");
    expect(field().value).toBe("kept");
    expect(scopeOf()).toBe("space");
  });

  it("Cancel empties the password and sets the scope back", async () => {
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "Entire Space" }));
    type("dropped");
    await press("Cancel");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await press("open export");
    expect(field().value).toBe("");
    expect(scopeOf()).toBe("note");
  });
});

describe("failures", () => {
  it.each([
    ["the save dialog", () => on("plugin:dialog|save", () => Promise.reject("dialog service unavailable"))],
    [
      "the export command",
      () => {
        on("plugin:dialog|save", () => CHOSEN);
        on("export_shared_file", () => Promise.reject("Failed to export shared file: Permission denied (os error 13)"));
      },
    ],
  ])("a failing %s shows its text and leaves the dialog open as it was", async (_case, arrange) => {
    arrange();
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "Entire Space" }));
    type("pw");
    await press("Export");

    const [, failure] = vi.mocked(console.error).mock.calls.find(([line]) => line === "Failed to export")!;
    expect(screen.getByRole("alert")).toHaveTextContent(String(failure));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(field().value).toBe("pw");
    expect(scopeOf()).toBe("space");
    expect(exportButton()).toBeEnabled();
    expect(screen.queryByRole("status")).not.toBeInTheDocument();
  });
  it("a file that is a space of this process is refused with a line saying so", async () => {
    on("plugin:dialog|save", () => CHOSEN);
    on("export_shared_file", () =>
      Promise.reject(
        "ERROR_EXPORT_ONTO_SPACE: The chosen file is a space this program has opened or saved; choose another file.",
      ),
    );
    render(<Host />);
    type("pw");
    await press("Export");
    expect(screen.getByRole("alert")).toHaveTextContent(
      "This file is a space opened or saved here since the app started. Choose another file.",
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(field().value).toBe("pw");
  });
});

describe("in the unlocked space", () => {
  // The floating menu measures the selection, which jsdom does not lay out.
  beforeAll(() => {
    Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect = () => new DOMRect();
  });

  it("exports the edit typed just before, and Escape closes the dialog keeping what was typed", async () => {
    answerSaveDialog();
    const { container } = await renderUnlocked(JSON.stringify(NOTES));
    const editor = (container.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
    // Not yet reported: the editor reports after a pause in typing.
    act(() => void editor.commands.insertContent(" and a late edit"));

    fireEvent.click(screen.getByRole("button", { name: "Export & Share" }));
    type("pw");
    act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Export & Share" }));
    expect(field().value).toBe("pw");

    fireEvent.click(screen.getByRole("button", { name: "Entire Space" }));
    await press("Export");
    const [first, second] = JSON.parse(String(exported()[0].content)) as VaultDocument[];
    expect(first).toMatchObject({ id: NOTES[0].id, pinned: true });
    expect(first.content).toContain("and a late edit");
    expect(second).toEqual(NOTES[1]);
  });
});
