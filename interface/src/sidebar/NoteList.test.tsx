import type { Editor } from "@tiptap/core";
import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { forwardRef, useRef, type SVGProps } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderUnlocked } from "../test/appHelpers";
import { on } from "../test/fakeBridge";
import { NOTE_LIST_HEIGHT } from "../test/layout";
import { target_index } from "./NoteList";

// Each row's note icon counts the drawings of its row (an icon draws again
// whenever its row does) and shows the count on the page.
vi.mock("lucide-react", async (importOriginal) => {
  const original = await importOriginal<typeof import("lucide-react")>();
  const CountingIcon = forwardRef<SVGSVGElement, SVGProps<SVGSVGElement>>(function CountingIcon(props, ref) {
    const draws = useRef(0);
    draws.current += 1;
    return <svg ref={ref} {...props} data-draws={draws.current} />;
  });
  return { ...original, FileText: CountingIcon };
});

const ROW_PX = 36;
const manyNotes = (count: number) =>
  Array.from({ length: count }, (_, index) => ({ id: String(index + 1), title: `Note ${index + 1}`, content: `<p>Note ${index + 1}</p>` }));

const list = () => document.querySelector("nav") as HTMLElement;
const rows = () => Array.from(document.querySelectorAll<HTMLElement>("nav li[data-note-id]"));
const rowTitles = () => rows().map((row) => row.textContent);
const openButton = (title: string) => rows().find((row) => row.textContent === title)!.querySelector("button")!;
const draws = () => Object.fromEntries(rows().map((row) => [row.textContent, Number(row.querySelector("svg")!.dataset.draws)]));
const editor = () => (document.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;

async function unlocked(notes: unknown[]) {
  on("save_vault", () => true);
  await renderUnlocked(JSON.stringify(notes));
}

beforeEach(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

describe("a long note list", () => {
  it("holds only the rows in view and a margin, each telling its place and the list's size", async () => {
    await unlocked(manyNotes(20_000));
    const shown = rows();
    // Twenty rows fill the box; ten more are drawn below it.
    expect(shown).toHaveLength(NOTE_LIST_HEIGHT / ROW_PX + 10);
    expect(shown[0]).toHaveAttribute("aria-posinset", "1");
    expect(shown[29]).toHaveAttribute("aria-posinset", "30");
    expect(shown.every((row) => row.getAttribute("aria-setsize") === "20000")).toBe(true);
    // The rows left out still take their room, so the list scrolls its whole length.
    const room = Array.from(list().querySelectorAll<HTMLElement>("li[aria-hidden]"), (spacer) => parseFloat(spacer.style.height));
    expect(room).toEqual([(20_000 - 30) * ROW_PX]);
  });

  it("draws the rows where it is scrolled to", async () => {
    await unlocked(manyNotes(20_000));
    await act(async () => {
      list().scrollTop = 10_000 * ROW_PX;
      fireEvent.scroll(list());
    });
    const places = rows().map((row) => Number(row.getAttribute("aria-posinset")));
    expect(places[0]).toBe(10_001 - 10);
    expect(places.at(-1)).toBe(10_000 + 20 + 10);
    expect(places).toEqual(Array.from({ length: places.length }, (_, index) => places[0] + index));
  });

  it("keeps the row that holds the keyboard while the list is scrolled away from it", async () => {
    await unlocked(manyNotes(20_000));
    openButton("Note 3").focus();
    await act(async () => {
      list().scrollTop = 5_000 * ROW_PX;
      fireEvent.scroll(list());
    });
    expect(document.activeElement).toBe(openButton("Note 3"));
    expect(rowTitles()[0]).toBe("Note 3");
    expect(rowTitles()[1]).toBe(`Note ${5_001 - 10}`);
  });
});

describe("the keyboard in the note list", () => {
  it.each([
    ["ArrowDown", 4, 5],
    ["ArrowDown", 19_999, 19_999],
    ["ArrowUp", 4, 3],
    ["ArrowUp", 0, 0],
    ["Home", 7, 0],
    ["End", 7, 19_999],
    ["Enter", 7, null],
    ["a", 7, null],
  ])("%s from row %i goes to row %s", (key, from, to) => {
    expect(target_index(key, from, 20_000)).toBe(to);
  });

  it("reaches every note with the arrows, Home and End, and Enter opens the note", async () => {
    await unlocked(manyNotes(20_000));
    const user = userEvent.setup();
    openButton("Note 1").focus();
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(document.activeElement).toBe(openButton("Note 3"));
    // The last note is far out of view: its row is drawn and takes the keyboard.
    await user.keyboard("{End}");
    expect(document.activeElement?.closest("li")).toHaveAttribute("aria-posinset", "20000");
    await user.keyboard("{ArrowUp}{Enter}");
    expect(editor().getHTML()).toBe("<p>Note 19999</p>");
    expect(document.querySelector('nav [aria-current="true"]')?.textContent).toBe("Note 19999");
    await user.keyboard("{Home}");
    expect(document.activeElement).toBe(openButton("Note 1"));
  });
});

describe("a change of the session draws again only the rows it changed", () => {
  const NOTES = manyNotes(5);

  it.each([
    [
      "an edit report",
      async () => {
        act(() => void editor().chain().setTextSelection(7).insertContent(" edited").run());
        await act(async () => void vi.advanceTimersByTime(600));
      },
      ["Note 1 edited"],
    ],
    ["a switch of note", async () => void fireEvent.click(openButton("Note 4")), ["Note 1", "Note 4"]],
  ])("%s", async (_name, change, redrawn) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await unlocked(NOTES);
    const before = draws();
    await change();
    const after = draws();
    const changed = Object.keys(after).filter((title) => after[title] !== (before[title] ?? 0));
    expect(changed).toEqual(redrawn);
  });

  it("a save's start and its answer draw again only the row whose mark went", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await unlocked(NOTES);
    let answer: (value: unknown) => void = () => undefined;
    on("save_vault", () => new Promise((resolve) => (answer = resolve)));
    act(() => void editor().chain().setTextSelection(7).insertContent(" edited").run());
    await act(async () => void vi.advanceTimersByTime(600));
    const edited = draws();
    await act(async () => void fireEvent.keyDown(window, { key: "s", ctrlKey: true }));
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    expect(draws()).toEqual(edited);
    await act(async () => answer(null));
    const saved = draws();
    expect(Object.keys(saved).filter((title) => saved[title] !== edited[title])).toEqual(["Note 1 edited"]);
    expect(document.querySelector('[data-testid="unsaved-dot"]')).toBeNull();
  });
});
